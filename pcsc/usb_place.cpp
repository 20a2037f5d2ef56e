// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/usb_place.h"

#include <limits.h>
#include <stdlib.h>

#include <fstream>

namespace pcsc {
namespace {

constexpr uint32_t kChannelTypeUsb = 0x0020;
constexpr int kMaxLevels = 16;  // a SCSI device sits a few levels below its USB device

// The first line of a sysfs attribute; false when it cannot be read or is empty.
bool ReadLine(const std::string &path, std::string *text)
{
    std::ifstream in(path);
    if (!in || !std::getline(in, *text))
        return false;
    while (!text->empty() && (text->back() == ' ' || text->back() == '\r'))
        text->pop_back();
    return !text->empty();
}

bool ReadNumber(const std::string &path, unsigned *value)
{
    std::string text;
    if (!ReadLine(path, &text) || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned n = 0;
    for (const char c : text)
        n = n * 10 + static_cast<unsigned>(c - '0');
    *value = n;
    return true;
}

// Printable ASCII only: the serial goes to PC/SC clients as a text.
bool Printable(const std::string &s)
{
    for (const char c : s) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

}  // namespace

bool FindUsbPlace(const std::string &sysfsRoot, const std::string &node, UsbPlace *place)
{
    if (node.empty() || node.find('/') != std::string::npos)
        return false;
    char resolved[PATH_MAX];
    if (realpath(sysfsRoot.c_str(), resolved) == nullptr)
        return false;
    const std::string root = resolved;
    const std::string link = root + "/class/scsi_generic/" + node + "/device";
    if (realpath(link.c_str(), resolved) == nullptr)
        return false;
    std::string dir = resolved;
    // Up from the SCSI device, never above the sysfs tree.
    for (int level = 0; level < kMaxLevels && dir.size() > root.size() && dir.compare(0, root.size(), root) == 0;
         ++level) {
        UsbPlace found;
        if (ReadNumber(dir + "/busnum", &found.Bus) && ReadNumber(dir + "/devnum", &found.Device)) {
            std::string serial;
            if (ReadLine(dir + "/serial", &serial) && Printable(serial) && serial.size() <= 64)
                found.StableId = serial;
            else
                found.StableId = dir.substr(dir.rfind('/') + 1);
            *place = found;
            return true;
        }
        const size_t slash = dir.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        dir.resize(slash);
    }
    return false;
}

uint32_t UsbChannelId(const UsbPlace &place)
{
    return kChannelTypeUsb << 16 | ((place.Bus & 0xFFu) << 8) | (place.Device & 0xFFu);
}

}  // namespace pcsc
