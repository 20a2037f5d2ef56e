// SPDX-License-Identifier: BSD-3-Clause
// The list of exports (api/talven_exports.h) against what restates it: the
// declarations of talven.h (checked by the compiler), the export names and
// stdcall sizes of talven.def, the Declare statements of Talven.bas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/talven.h"
#include "api/talven_exports.h"

namespace {

template <typename R, typename... A>
constexpr int Arity(R (*)(A...))
{
    return static_cast<int>(sizeof...(A));
}

#define TALVEN_CHECK_ARITY(name, arguments)                                                                            \
  static_assert(Arity(&::name) == (arguments), #name " in talven.h takes another number of arguments");
TALVEN_EXPORTS(TALVEN_CHECK_ARITY)
#undef TALVEN_CHECK_ARITY

struct Export {
    std::string name;
    int arguments;
    bool operator==(const Export &o) const { return name == o.name && arguments == o.arguments; }
};

void PrintTo(const Export &e, std::ostream *os) { *os << e.name << "/" << e.arguments; }

std::vector<Export> Listed()
{
#define TALVEN_LISTED(name, arguments) {#name, arguments},
    return {TALVEN_EXPORTS(TALVEN_LISTED)};
#undef TALVEN_LISTED
}

std::string ReadSource(const std::string &relative)
{
    std::ifstream in(std::string(TALVEN_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << relative;
    return text.str();
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

std::string Trim(const std::string &s)
{
    const size_t from = s.find_first_not_of(" \t");
    const size_t to = s.find_last_not_of(" \t");
    return from == std::string::npos ? std::string() : s.substr(from, to - from + 1);
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool IsWord(const std::string &s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsWordChar); }

TEST(ExportList, DefinitionFileExportsEachNameWithItsStdcallSize)
{
    std::vector<Export> found;
    for (const std::string &line : Lines(ReadSource("api/talven.def"))) {
        const size_t equals = line.find('=');
        const size_t at = line.find('@');
        if (equals == std::string::npos || at == std::string::npos || at < equals)
            continue;
        const std::string plain = Trim(line.substr(0, equals));
        const std::string decorated = Trim(line.substr(equals + 1, at - equals - 1));
        const std::string size = Trim(line.substr(at + 1));
        ASSERT_TRUE(IsWord(plain) && IsWord(size)) << line;
        EXPECT_EQ(plain, decorated) << "plain and decorated names differ";
        const int bytes = std::stoi(size);
        EXPECT_EQ(bytes % 4, 0) << plain;
        found.push_back(Export{plain, bytes / 4});
    }
    EXPECT_EQ(found, Listed());
}

TEST(ExportList, VisualBasicModuleDeclaresEachExportWithItsArguments)
{
    // Continued lines (" _" at the end) joined into one statement.
    std::vector<std::string> statements;
    std::string pending;
    for (const std::string &line : Lines(ReadSource("api/Talven.bas"))) {
        const bool continued = line.size() >= 2 && line.compare(line.size() - 2, 2, " _") == 0;
        pending += Trim(continued ? line.substr(0, line.size() - 2) : line) + " ";
        if (!continued) {
            statements.push_back(pending);
            pending.clear();
        }
    }
    const std::string lib = " Lib \"TALVEN.dll\" (";
    std::vector<Export> found;
    for (const std::string &s : statements) {
        if (s.empty() || s[0] == '\'')
            continue;
        size_t at = s.find("Declare ");
        if (at == std::string::npos)
            continue;
        at = s.find(' ', at + 8);  // past "Function" or "Sub"
        const size_t nameEnd = s.find(' ', at + 1);
        ASSERT_NE(nameEnd, std::string::npos) << s;
        const std::string name = s.substr(at + 1, nameEnd - at - 1);
        ASSERT_EQ(s.compare(nameEnd, lib.size(), lib), 0) << s;
        const size_t open = nameEnd + lib.size();
        const size_t close = s.find(')', open);
        ASSERT_NE(close, std::string::npos) << s;
        const std::string args = Trim(s.substr(open, close - open));
        const int count = args.empty() ? 0 : 1 + static_cast<int>(std::count(args.begin(), args.end(), ','));
        found.push_back(Export{name, count});
    }
    EXPECT_EQ(found, Listed());
}

TEST(ExportList, HeaderDeclaresNoExportOutsideTheList)
{
    std::vector<std::string> found;
    const std::string header = ReadSource("api/talven.h");
    const std::string declaration = "\nTALVEN_API ";
    for (size_t at = header.find(declaration); at != std::string::npos; at = header.find(declaration, at + 1)) {
        const size_t call = header.find("TALVEN_CALL", at);
        const size_t paren = header.find('(', call);
        ASSERT_NE(paren, std::string::npos);
        size_t from = paren;
        while (from > 0 && IsWordChar(header[from - 1]))
            --from;
        found.push_back(header.substr(from, paren - from));
    }
    std::vector<std::string> listed;
    for (const Export &e : Listed())
        listed.push_back(e.name);
    EXPECT_EQ(found, listed);
}

}  // namespace
