// SPDX-License-Identifier: BSD-3-Clause
#include "tools/script_parse.h"

#include <cctype>

#include "tools/apdu_text.h"
#include "tools/exit_codes.h"

namespace tool {
namespace {

std::string Trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])) != 0)
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])) != 0)
        --b;
    return s.substr(a, b - a);
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The expectation in a comment, or "" when the comment holds none.
bool ExpectationOf(const std::string &comment, std::string *pattern)
{
    const std::string word = "expect";
    if (Lower(comment.substr(0, word.size())) != word)
        return false;
    if (comment.size() > word.size() && std::isspace(static_cast<unsigned char>(comment[word.size()])) == 0)
        return false;  // "expected", "expectation": prose
    *pattern = Trim(comment.substr(word.size()));
    return true;
}

// The comment line that turns the follow-up exchanges off.
bool IsNoAutoDirective(const std::string &comment)
{
    const std::string prefix = "talven:";
    return Lower(comment.substr(0, prefix.size())) == prefix && Lower(Trim(comment.substr(prefix.size()))) == "no-auto";
}

}  // namespace

std::vector<ScriptLine> ParseScript(const std::string &text) { return ParseScriptFile(text).lines; }

Script ParseScriptFile(const std::string &text)
{
    Script script;
    std::vector<ScriptLine> &lines = script.lines;
    size_t number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number);
        if (raw.size() > kMaxScriptLineLength)
            throw ToolError{kExitLimit,
                            where + " is longer than " + std::to_string(kMaxScriptLineLength) + " characters"};
        const size_t hash = raw.find('#');
        const std::string code = Trim(raw.substr(0, hash));
        std::string pattern;
        const bool hasExpectation = hash != std::string::npos && ExpectationOf(Trim(raw.substr(hash + 1)), &pattern);
        if (code.empty()) {
            if (hasExpectation)
                throw ToolError{kExitUsage, where + ": an expectation without a command"};
            if (hash != std::string::npos && IsNoAutoDirective(Trim(raw.substr(hash + 1))))
                script.noAuto = true;
            continue;
        }
        if (Lower(code) == "exit") {
            if (hasExpectation)
                throw ToolError{kExitUsage, where + ": exit takes no expectation"};
            break;
        }
        if (lines.size() == kMaxScriptLines)
            throw ToolError{kExitLimit, "the script has more than " + std::to_string(kMaxScriptLines) + " commands"};
        ScriptLine line;
        line.number = number;
        if (Lower(code) == "reset")
            line.reset = true;
        else
            line.apdu = ParseCommandApdu(code, where);
        if (hasExpectation)
            line.expect = ResponsePattern::Parse(pattern, where + " (expect)");
        lines.push_back(std::move(line));
    }
    return script;
}

}  // namespace tool
