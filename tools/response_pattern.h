// SPDX-License-Identifier: BSD-3-Clause
// What a script line expects of the card's answer: hex digits, x for any
// digit, * for any run of bytes (none included), blanks ignored. Two bytes
// without * are the status word alone ("9000", "61xx"); anything else is
// matched against the whole answer, response data then status word
// ("6F * 9000"); for a reset, against the ATR alone ("3B *").
#ifndef TALVEN_TOOLS_RESPONSE_PATTERN_H
#define TALVEN_TOOLS_RESPONSE_PATTERN_H

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

class ResponsePattern {
public:
    // Throws ToolError (kExitBadHex) naming `what` for a character that is
    // none of those or a digit without its pair.
    static ResponsePattern Parse(const std::string &text, const std::string &what);

    // data: the response data; sw: the status word.
    bool Matches(const std::vector<uint8_t> &data, int sw) const;
    // For a reset: the ATR alone, or the status word for two bytes.
    bool MatchesAtr(const std::vector<uint8_t> &atr, int sw) const;
    const std::string &Text() const { return text_; }
    // Two bytes without *: the status word alone.
    bool StatusWordOnly() const { return statusWordOnly_; }

private:
    bool MatchesBytes(const std::vector<uint8_t> &subject) const;

    struct Item {
        bool anyRun;    // *
        uint8_t value;  // compared under mask
        uint8_t mask;
    };
    std::vector<Item> items_;
    bool statusWordOnly_ = false;
    std::string text_;
};

}  // namespace tool

#endif
