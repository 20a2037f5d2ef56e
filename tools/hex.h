// SPDX-License-Identifier: BSD-3-Clause
// Hexadecimal text as the user types it and as the program prints it. The
// parser is strict (the library's own decoders skip bad characters without
// a word), so that bad input is refused before anything reaches the card.
#ifndef TALVEN_TOOLS_HEX_H
#define TALVEN_TOOLS_HEX_H

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

using Bytes = std::vector<uint8_t>;

// Hex digits in pairs; blanks (space, tab) and colons may stand anywhere and
// are skipped ("00:A4:04:00"), and "0x" may lead the text or any group after
// a separator ("0x00A4", "0x00 0xA4"). Throws ToolError (kExitBadHex) naming `what` for a character
// that is not a digit or an odd number of digits.
Bytes ParseHex(const std::string &text, const std::string &what);

// Clears the bytes (keys) with a store the compiler must keep.
void WipeBytes(Bytes &bytes);

// Wipes a byte array when the scope ends, on every way out (a later check
// may throw).
class WipedBytes {
public:
    explicit WipedBytes(Bytes &bytes) : bytes_(bytes) {}
    ~WipedBytes() { WipeBytes(bytes_); }
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;

private:
    Bytes &bytes_;
};

// "3B 02 14 50" (spaced) or "3B021450" (compact); upper case.
std::string HexSpaced(const uint8_t *bytes, size_t n);
std::string HexSpaced(const Bytes &bytes);
std::string HexCompact(const uint8_t *bytes, size_t n);
std::string HexCompact(const Bytes &bytes);

// Rows of 16 bytes: offset, hex, printable characters.
std::string HexDump(const Bytes &bytes, unsigned firstOffset);

// A status word as "6A 82".
std::string SwText(int sw);

// A number given in decimal or with 0x in hex, within [low, high]; throws
// ToolError (kExitUsage) naming the option otherwise.
long ParseNumber(const std::string &text, const std::string &option, long low, long high);

}  // namespace tool

#endif
