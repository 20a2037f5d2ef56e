// SPDX-License-Identifier: BSD-3-Clause
#include "tools/hex.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/exit_codes.h"

namespace tool {
namespace {

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

const char kDigits[] = "0123456789ABCDEF";

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ':'; }

}  // namespace

void WipeBytes(Bytes &bytes)
{
    volatile uint8_t *p = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

Bytes ParseHex(const std::string &text, const std::string &what)
{
    // One allocation, so that no outgrown copy of a key is left behind, and
    // the partial result wiped when a bad character throws.
    Bytes out;
    out.reserve(text.size() / 2 + 1);
    struct WipeOnThrow {
        Bytes &bytes;
        bool kept = false;
        ~WipeOnThrow()
        {
            if (!kept)
                WipeBytes(bytes);
        }
    } guard{out};
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsSeparator(c))
            continue;
        // "0x" may lead the text or any group of digits after a separator.
        const bool groupStart = i == 0 || IsSeparator(text[i - 1]);
        if (groupStart && c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        const int v = DigitValue(c);
        if (v < 0) {
            const unsigned char u = static_cast<unsigned char>(c);
            char shown[16];
            if (std::isprint(u))
                std::snprintf(shown, sizeof shown, "'%c'", c);
            else
                std::snprintf(shown, sizeof shown, "byte 0x%02X", u);
            throw ToolError{kExitBadHex,
                            what + ": " + shown + " at position " + std::to_string(i + 1) + " is not a hex digit"};
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0)
        throw ToolError{kExitBadHex,
                        what + ": odd number of hex digits (" + std::to_string(out.size() * 2 + 1) +
                            "); every byte takes two"};
    guard.kept = true;
    return out;
}

std::string HexSpaced(const uint8_t *bytes, size_t n)
{
    std::string s;
    s.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        if (i != 0)
            s += ' ';
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

std::string HexSpaced(const Bytes &bytes) { return HexSpaced(bytes.data(), bytes.size()); }

std::string HexCompact(const uint8_t *bytes, size_t n)
{
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

std::string HexCompact(const Bytes &bytes) { return HexCompact(bytes.data(), bytes.size()); }

std::string HexDump(const Bytes &bytes, unsigned firstOffset)
{
    std::string s;
    for (size_t row = 0; row < bytes.size(); row += 16) {
        char offset[16];
        std::snprintf(offset, sizeof offset, "%04X  ", static_cast<unsigned>(firstOffset + row));
        s += offset;
        std::string text;
        for (size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                s += kDigits[bytes[i] >> 4];
                s += kDigits[bytes[i] & 15];
                s += ' ';
                text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            } else {
                s += "   ";
            }
        }
        s += ' ';
        s += text;
        s += '\n';
    }
    return s;
}

std::string SwText(int sw)
{
    const uint8_t b[2] = {static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw)};
    return HexSpaced(b, 2);
}

long ParseNumber(const std::string &text, const std::string &option, long low, long high)
{
    const bool isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = isHex ? text.substr(2) : text;
    bool ok = !digits.empty();
    for (char c : digits)
        ok = ok && (isHex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)));
    long value = 0;
    if (ok) {
        errno = 0;
        value = std::strtol(digits.c_str(), nullptr, isHex ? 16 : 10);
        ok = errno == 0;
    }
    if (!ok || value < low || value > high)
        throw ToolError{kExitUsage,
                        option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                            " (decimal, or hex with 0x), not '" + text + "'"};
    return value;
}

}  // namespace tool
