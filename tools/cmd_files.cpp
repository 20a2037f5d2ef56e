// SPDX-License-Identifier: BSD-3-Clause
// talven read and talven write: READ BINARY and UPDATE BINARY through
// ICC_read_file and ICC_write_file.
#include <algorithm>
#include <optional>

#include "tools/card_status.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/hex.h"
#include "tools/interrupt.h"
#include "tools/json.h"
#include "tools/progress.h"
#include "tools/reader_session.h"
#include "tools/status_words.h"

namespace tool {
namespace {

// P1 bit 8 would make the offset a short file identifier.
constexpr long kMaxOffset = 0x7FFF;
// Le and Lc are single bytes, and the tunnel counts response bytes in one:
// one UPDATE BINARY writes at most this many, and a longer read goes in
// READ BINARY commands of this many bytes each.
constexpr long kMaxFileBytes = 255;
// A read may run to the end of what P1-P2 can address.
constexpr long kMaxReadBytes = kMaxOffset + 1;
// ICC_read_file zeroes length + 1 bytes and a response may be 255 bytes and
// a terminator; ICC_write_file answers into the data buffer.
constexpr size_t kBufferRoom = 512;

struct FileTarget {
    bool select = false;
    uint16_t fid = 0;
    long offset = 0;
};

FileTarget ParseTarget(const Args &args)
{
    FileTarget t;
    t.offset = ParseNumber(args.Value("offset", "0"), "--offset", 0, kMaxOffset);
    if (args.Has("select")) {
        const Bytes fid = ParseHex(args.Value("select"), "--select");
        if (fid.size() != 2)
            throw ToolError{kExitBadLength,
                            "--select takes a file identifier of 2 bytes (4 hex digits), not " +
                                std::to_string(fid.size())};
        t.select = true;
        t.fid = static_cast<uint16_t>(fid[0] << 8 | fid[1]);
    }
    return t;
}

void SelectFile(Context &c, const ReaderSession &session, const FileTarget &t)
{
    if (!t.select)
        return;
    // SELECT by file identifier, no response data wanted.
    const uint8_t apdu[] = {
        0x00, 0xA4, 0x00, 0x0C, 0x02, static_cast<uint8_t>(t.fid >> 8), static_cast<uint8_t>(t.fid)};
    int length = 0;
    unsigned char response[kBufferRoom] = {};
    const int sw = c.api.ICC_tsi_api(session.Slot(), sizeof apdu, apdu, &length, response);
    RequireSuccess(sw, "selecting EF " + HexCompact(apdu + 5, 2));
}

}  // namespace

int RunRead(Context &c)
{
    if (!c.args.positional.empty())
        throw ToolError{kExitUsage, "talven read takes no arguments (give --offset and --length)"};
    if (!c.args.Has("length"))
        throw ToolError{kExitUsage, "talven read needs --length"};
    const FileTarget target = ParseTarget(c.args);
    const long length = ParseNumber(c.args.Value("length"), "--length", 1, kMaxReadBytes);
    if (target.offset + length > kMaxReadBytes)
        throw ToolError{kExitUsage,
                        "--offset " + std::to_string(target.offset) + " and --length " + std::to_string(length) +
                            " reach past offset 32767, the last READ BINARY "
                            "can address"};
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    ReaderSession session(c.api, name, choice.mode);
    SelectFile(c, session, target);

    // READ BINARY through the exchange, not ICC_read_file, which reports no
    // count: a short answer must not show zeros the card never sent. A range
    // longer than one answer goes in several commands, until the file ends.
    Bytes data;
    std::optional<ToolError> failure;
    const size_t chunks = static_cast<size_t>((length + kMaxFileBytes - 1) / kMaxFileBytes);
    Progress progress(c.err, c.progress, "read", chunks);
    size_t sent = 0;
    while (static_cast<long>(data.size()) < length && !Interrupted()) {
        const long at = target.offset + static_cast<long>(data.size());
        const long want = std::min<long>(kMaxFileBytes, length - static_cast<long>(data.size()));
        const uint8_t apdu[] = {0x00, 0xB0, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at),
                                static_cast<uint8_t>(want)};
        int received = 0;
        unsigned char buffer[kBufferRoom] = {};
        const int sw = c.api.ICC_tsi_api(session.Slot(), sizeof apdu, apdu, &received, buffer);
        if (data.empty()) {
            RequireSuccess(sw, "READ BINARY");
        } else if (sw == kSwWrongOffset || SwIsWarning(sw)) {
            break;  // the file ended where the last command did (6B 00, 62 82)
        } else if (!SwIsSuccess(sw)) {
            // What came so far is still shown.
            try {
                RequireSuccess(sw, "READ BINARY at offset " + std::to_string(at));
            } catch (const ToolError &e) {
                failure = e;
            }
            break;
        }
        // A bare status word (61 xx) brings no bytes, whatever length it names.
        const long count = sw == kSwSuccess ? std::min<long>(received, want) : 0;
        data.insert(data.end(), buffer, buffer + count);
        progress.Update(++sent);
        if (count < want)
            break;
    }
    progress.Finish();
    const long count = static_cast<long>(data.size());
    if (c.json)
        c.out << JsonObject()
                     .Add("reader", name.display)
                     .Add("offset", target.offset)
                     .Add("length", count)
                     .Add("requested", length)
                     .Add("data", HexCompact(data))
                     .Text()
              << "\n";
    else
        c.out << HexDump(data, static_cast<unsigned>(target.offset));
    if (failure)
        throw *failure;
    StopIfInterrupted(" after " + std::to_string(count) + " of " + std::to_string(length) + " bytes");
    if (count < length)
        throw ToolError{kExitShortRead,
                        "READ BINARY: the card returned " + std::to_string(count) + " of the " +
                            std::to_string(length) + " bytes asked for (the file may end sooner)"};
    return kExitOk;
}

int RunWrite(Context &c)
{
    if (c.args.positional.empty())
        throw ToolError{kExitUsage, "talven write needs DATA (see talven write --help)"};
    const FileTarget target = ParseTarget(c.args);
    std::string text;
    for (const std::string &p : c.args.positional)
        text += p + " ";  // each argument a group of its own (for a leading 0x)
    const Bytes data = ParseHex(text, "DATA");
    if (data.empty() || data.size() > static_cast<size_t>(kMaxFileBytes))
        throw ToolError{kExitBadLength,
                        "DATA has " + std::to_string(data.size()) + " bytes; UPDATE BINARY takes 1 to 255"};
    const ReaderChoice choice = ChooseReader(c.args);
    const ReaderName name = ParseReaderName(choice.name);
    ReaderSession session(c.api, name, choice.mode);
    SelectFile(c, session, target);

    unsigned char buffer[kBufferRoom] = {};
    std::copy(data.begin(), data.end(), buffer);
    const int sw =
        c.api.ICC_write_file(session.Slot(), static_cast<int>(target.offset), static_cast<int>(data.size()), buffer);
    RequireSuccess(sw, "UPDATE BINARY");
    if (c.json)
        c.out << JsonObject()
                     .Add("reader", name.display)
                     .Add("offset", target.offset)
                     .Add("length", static_cast<long>(data.size()))
                     .Text()
              << "\n";
    else
        c.out << "wrote " << data.size() << " bytes at offset " << target.offset << ": " << SwDescription(sw) << "\n";
    return kExitOk;
}

}  // namespace tool
