// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/traffic_log.h"

#include <algorithm>
#include <ctime>

namespace gadget {

std::string Hex(const uint8_t *bytes, size_t n)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if (i != 0)
            text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

TrafficLog::~TrafficLog()
{
    if (own_ && file_ != nullptr)
        std::fclose(file_);
}

bool TrafficLog::Open(const std::string &path)
{
    if (path == "-") {
        file_ = stderr;
        return true;
    }
    file_ = std::fopen(path.c_str(), "a");
    own_ = file_ != nullptr;
    return own_;
}

void TrafficLog::Line(const std::string &text)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ == nullptr)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(file_, "%ld.%06ld %s\n", static_cast<long>(now.tv_sec), now.tv_nsec / 1000, text.c_str());
    std::fflush(file_);
}

void TrafficLog::CommandBlock(const Cbw &cbw)
{
    if (file_ == nullptr)
        return;
    char head[96];
    std::snprintf(head, sizeof head, "CBW tag %08X length %u %s lun %u cb ", cbw.tag, cbw.dataTransferLength,
                  (cbw.flags & kCbwFlagIn) != 0 ? "in" : "out", cbw.lun);
    Line(head + Hex(cbw.cb, std::min<size_t>(cbw.cbLength & 0x1F, sizeof cbw.cb)));
}

void TrafficLog::Status(const Csw &csw)
{
    if (file_ == nullptr)
        return;
    char text[80];
    std::snprintf(text, sizeof text, "CSW tag %08X residue %u status %u", csw.tag, csw.dataResidue, csw.status);
    Line(text);
}

void TrafficLog::VendorData(const uint8_t *cdb, bool in, const uint8_t *data, uint32_t length)
{
    if (file_ == nullptr)
        return;
    std::string text = std::string("VENDOR ") + (in ? "in " : "out ") + std::to_string(length) + " bytes";
    // The tunnel's send carries an APDU: its header and announced length only.
    if (!in && cdb[0] == 0xFE && cdb[1] == 0x02) {
        const uint32_t announced = static_cast<uint32_t>(cdb[2]) | static_cast<uint32_t>(cdb[3]) << 8 |
            static_cast<uint32_t>(cdb[4]) << 16 | static_cast<uint32_t>(cdb[5]) << 24;
        text += " apdu length " + std::to_string(announced);
        if (length >= 4)
            text += " header " + Hex(data, 4);
    } else if (in && !(cdb[0] == 0xFE && cdb[1] == 0x04)) {  // a fetched response: its length only
        text += ": " + Hex(data, std::min<uint32_t>(length, 64));
        if (length > 64)
            text += " ...";
    }
    Line(text);
}

void TrafficLog::Note(const std::string &text) { Line(text); }

}  // namespace gadget
