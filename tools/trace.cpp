// SPDX-License-Identifier: BSD-3-Clause
#include "tools/trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/apdu_secrets.h"
#include "tools/exit_codes.h"
#include "tools/hex.h"
#include "tools/status_words.h"

namespace tool {
namespace {

// The traced table's entries are plain functions, so what they forward to
// and where they write lives here, for the one ScopedTrace alive.
const TalvenApi *g_real = nullptr;
std::ostream *g_err = nullptr;
TraceLevel g_level = TraceLevel::Off;
bool g_showSecrets = false;

using Clock = std::chrono::steady_clock;

constexpr size_t kFileHeaderLength = 5;  // CLA INS P1 P2 Lc/Le

std::string Ms(Clock::time_point start, Clock::time_point end)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", std::chrono::duration<double, std::milli>(end - start).count());
    return text;
}

std::string Ms(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", ms);
    return text;
}

void Line(const std::string &text)
{
    *g_err << text << "\n";
    g_err->flush();
}

// Without the SCSI commands in view, the call itself is what can be timed.
void CallLine(const char *name, Clock::time_point start, Clock::time_point end)
{
    if (g_level == TraceLevel::Scsi && (g_real->WatchScsi == nullptr))
        Line(std::string("  call ") + name + ": " + Ms(start, end));
}

std::string Answer(const uint8_t *data, size_t n, int sw, Clock::time_point start, Clock::time_point end)
{
    std::string s = "< ";
    if (n > 0)
        s += HexSpaced(data, n) + "  ";
    s += SwText(sw);
    const std::string meaning = SwMeaning(sw);
    if (!meaning.empty())
        s += "  " + meaning;
    return s + "  (" + Ms(start, end) + ")";
}

void ScsiLine(const ScsiRecord &r)
{
    std::string s = "  scsi " + HexSpaced(r.cdb, r.cdbLength) + (r.dataIn ? "  in " : "  out ") +
        std::to_string(r.dataLength) + ": " + r.outcome + ", " + std::to_string(r.transferred) + " bytes";
    if (r.senseKey >= 0) {
        char sense[48];
        std::snprintf(sense, sizeof sense, ", sense %X/%02X/%02X", r.senseKey, r.asc, r.ascq);
        s += sense;
    }
    Line(s + "  (" + Ms(r.milliseconds) + ")");
}

const char *ModeName(int mode)
{
    return mode == TALVEN_OPEN_MODE_PRIVATE ? "private" : mode == TALVEN_OPEN_MODE_SHARE ? "share" : "other";
}

int TALVEN_CALL TracedOpen(const char *name, int mode, int reserved)
{
    Line("# open " + std::string(name != nullptr ? name : "(null)") + " in " + ModeName(mode) + " mode");
    const auto start = Clock::now();
    const int slot = g_real->CT_open(name, mode, reserved);
    const auto end = Clock::now();
    CallLine("CT_open", start, end);
    Line(std::string("# ") + (slot > 0 ? "slot " + std::to_string(slot) : "refused") + "  (" + Ms(start, end) + ")");
    return slot;
}

int TALVEN_CALL TracedClose(int slot)
{
    const auto start = Clock::now();
    const int result = g_real->CT_close(slot);
    const auto end = Clock::now();
    CallLine("CT_close", start, end);
    Line("# close slot " + std::to_string(slot) + "  (" + Ms(start, end) + ")");
    return result;
}

int TALVEN_CALL TracedReset(int slot, unsigned char *atrLength, unsigned char *atr)
{
    Line("> reset");
    const auto start = Clock::now();
    const int sw = g_real->ICC_reset(slot, atrLength, atr);
    const auto end = Clock::now();
    CallLine("ICC_reset", start, end);
    const size_t n = sw == kSwSuccess && atrLength != nullptr && atr != nullptr ? *atrLength : 0;
    Line(Answer(atr, n, sw, start, end));
    return sw;
}

template <decltype(&::ICC_tsi_api) TalvenApi::*Entry>
int TALVEN_CALL TracedExchange(int slot, int apduLength, const unsigned char *apdu, int *responseLength,
                               unsigned char *response)
{
    if (apdu != nullptr && apduLength > 0)
        Line("> " + ApduTraceText(apdu, static_cast<size_t>(apduLength), g_showSecrets));
    const auto start = Clock::now();
    const int sw = (g_real->*Entry)(slot, apduLength, apdu, responseLength, response);
    const auto end = Clock::now();
    CallLine(Entry == &TalvenApi::ICC_tsi_api ? "ICC_tsi_api" : "ICC_tsi_apiT0", start, end);
    // Response data come only with 90 00; a bare status word leaves the
    // buffer as it was.
    const size_t n = sw == kSwSuccess && responseLength != nullptr && response != nullptr && *responseLength > 0
        ? static_cast<size_t>(*responseLength)
        : 0;
    Line(Answer(response, n, sw, start, end));
    return sw;
}

// READ BINARY and UPDATE BINARY as the library builds them; an UPDATE's
// data follows the header. The command is sized once: growing a 5-byte
// vector by an insert makes GCC 12 at -O3 warn of a copy out of bounds
// that cannot happen.
Bytes FileCommand(uint8_t ins, int offset, int length, const uint8_t *data = nullptr)
{
    const size_t dataLength = data != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
    Bytes command(kFileHeaderLength + dataLength);
    command[0] = 0x00;
    command[1] = ins;
    command[2] = static_cast<uint8_t>(offset >> 8 & 0x7F);
    command[3] = static_cast<uint8_t>(offset);
    command[4] = static_cast<uint8_t>(length);
    if (dataLength > 0)
        std::copy(data, data + dataLength, command.begin() + kFileHeaderLength);
    return command;
}

int TALVEN_CALL TracedRead(int slot, int offset, int length, unsigned char *buffer)
{
    Line("> " + HexSpaced(FileCommand(0xB0, offset, length)));
    const auto start = Clock::now();
    const int sw = g_real->ICC_read_file(slot, offset, length, buffer);
    const auto end = Clock::now();
    CallLine("ICC_read_file", start, end);
    // The export reports no count: the bytes it was asked for are shown.
    const size_t n = sw == kSwSuccess && buffer != nullptr && length > 0 ? static_cast<size_t>(length) : 0;
    Line(Answer(buffer, n, sw, start, end));
    return sw;
}

int TALVEN_CALL TracedWrite(int slot, int offset, int length, unsigned char *data)
{
    Line("> " + HexSpaced(FileCommand(0xD6, offset, length, data)));
    const auto start = Clock::now();
    const int sw = g_real->ICC_write_file(slot, offset, length, data);
    const auto end = Clock::now();
    CallLine("ICC_write_file", start, end);
    Line(Answer(nullptr, 0, sw, start, end));
    return sw;
}

int TALVEN_CALL TracedPresent(int slot)
{
    const auto start = Clock::now();
    const int result = g_real->ICC_present(slot);
    const auto end = Clock::now();
    Line("# card present in slot " + std::to_string(slot) + ": " + std::to_string(result) + "  (" + Ms(start, end) +
         ")");
    return result;
}

}  // namespace

TraceLevel ParseTraceLevel(const Args &args)
{
    if (!args.Has("trace"))
        return TraceLevel::Off;
    const std::string v = args.Value("trace");
    if (v.empty() || v == "apdu")
        return TraceLevel::Apdu;
    if (v == "scsi")
        return TraceLevel::Scsi;
    throw ToolError{kExitUsage, "--trace takes apdu or scsi (--trace=scsi), not '" + v + "'"};
}

ScopedTrace::ScopedTrace(const TalvenApi &real, TraceLevel level, std::ostream &err, bool showSecrets) : traced_(real)
{
    if (level == TraceLevel::Off)
        return;
    g_showSecrets = showSecrets;
    g_real = &real;
    g_err = &err;
    g_level = level;
    traced_.CT_open = &TracedOpen;
    traced_.CT_close = &TracedClose;
    traced_.ICC_reset = &TracedReset;
    traced_.ICC_tsi_api = &TracedExchange<&TalvenApi::ICC_tsi_api>;
    traced_.ICC_tsi_apiT0 = &TracedExchange<&TalvenApi::ICC_tsi_apiT0>;
    traced_.ICC_read_file = &TracedRead;
    traced_.ICC_write_file = &TracedWrite;
    traced_.ICC_present = &TracedPresent;
    if (level == TraceLevel::Scsi && real.WatchScsi != nullptr) {
        real.WatchScsi(&ScsiLine);
        watching_ = true;
    }
}

ScopedTrace::~ScopedTrace()
{
    if (watching_)
        g_real->WatchScsi(nullptr);
    if (g_real != nullptr && traced_.CT_open == &TracedOpen) {
        g_real = nullptr;
        g_err = nullptr;
        g_level = TraceLevel::Off;
    }
}

}  // namespace tool
