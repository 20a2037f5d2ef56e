// SPDX-License-Identifier: BSD-3-Clause
#include "tools/response_pattern.h"

#include <cctype>

#include "tools/exit_codes.h"

namespace tool {
namespace {

// A digit's value, 16 for x (any digit), -1 for anything else.
int Nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return u == 'X' ? 16 : -1;
}

}  // namespace

ResponsePattern ResponsePattern::Parse(const std::string &text, const std::string &what)
{
    ResponsePattern p;
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        if (c == '*') {
            if (high >= 0)
                break;  // a lone digit before *: reported below
            p.items_.push_back(Item{true, 0, 0});
            continue;
        }
        const int v = Nibble(c);
        if (v < 0)
            throw ToolError{kExitBadHex,
                            what + ": '" + std::string(1, c) + "' at position " + std::to_string(i + 1) +
                                " is no hex digit, x or *"};
        if (high < 0) {
            high = v;
            continue;
        }
        const uint8_t mask = static_cast<uint8_t>((high == 16 ? 0 : 0xF0) | (v == 16 ? 0 : 0x0F));
        const uint8_t value = static_cast<uint8_t>(((high & 0x0F) << 4 | (v & 0x0F)) & mask);
        p.items_.push_back(Item{false, value, mask});
        high = -1;
    }
    if (high >= 0)
        throw ToolError{kExitBadHex, what + ": a hex digit without its pair (every byte takes two)"};
    if (p.items_.empty())
        throw ToolError{kExitUsage, what + ": expect needs a status word or a response pattern"};
    p.text_ = text.substr(text.find_first_not_of(" \t"));
    p.text_.erase(p.text_.find_last_not_of(" \t") + 1);
    p.statusWordOnly_ = p.items_.size() == 2 && !p.items_[0].anyRun && !p.items_[1].anyRun;
    return p;
}

bool ResponsePattern::Matches(const std::vector<uint8_t> &data, int sw) const
{
    std::vector<uint8_t> subject;
    if (!statusWordOnly_)
        subject = data;
    subject.push_back(static_cast<uint8_t>(sw >> 8));
    subject.push_back(static_cast<uint8_t>(sw));
    return MatchesBytes(subject);
}

bool ResponsePattern::MatchesAtr(const std::vector<uint8_t> &atr, int sw) const
{
    return statusWordOnly_ ? Matches(atr, sw) : MatchesBytes(atr);
}

bool ResponsePattern::MatchesBytes(const std::vector<uint8_t> &subject) const
{
    // Glob matching row by row: reach[j] says whether the first j items
    // match the bytes read so far.
    const size_t m = items_.size();
    std::vector<bool> reach(m + 1, false);
    reach[0] = true;
    for (size_t j = 1; j <= m && items_[j - 1].anyRun; ++j)
        reach[j] = true;
    for (const uint8_t b : subject) {
        std::vector<bool> next(m + 1, false);
        for (size_t j = 1; j <= m; ++j) {
            const Item &it = items_[j - 1];
            next[j] = it.anyRun ? next[j - 1] || reach[j] : reach[j - 1] && (b & it.mask) == it.value;
        }
        reach.swap(next);
    }
    return reach[m];
}

}  // namespace tool
