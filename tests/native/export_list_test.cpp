// The list of exports (api/talven_exports.h) against what restates it: the
// declarations of talven.h (checked by the compiler), the export names and
// stdcall sizes of talven.def, the Declare statements of Talven.bas.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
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

TEST(ExportList, DefinitionFileExportsEachNameWithItsStdcallSize)
{
    const std::string def = ReadSource("api/talven.def");
    const std::regex line(R"(^\s*(\w+)\s*=\s*(\w+)@(\d+)\s*$)");
    std::vector<Export> found;
    std::istringstream lines(def);
    for (std::string l; std::getline(lines, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        EXPECT_EQ(m[1].str(), m[2].str()) << "plain and decorated names differ";
        const int bytes = std::stoi(m[3].str());
        EXPECT_EQ(bytes % 4, 0) << m[1].str();
        found.push_back(Export{m[1].str(), bytes / 4});
    }
    EXPECT_EQ(found, Listed());
}

TEST(ExportList, VisualBasicModuleDeclaresEachExportWithItsArguments)
{
    std::string bas = ReadSource("api/Talven.bas");
    // Join continued lines (" _" at the end of a line).
    bas = std::regex_replace(bas, std::regex(" _\r?\n\\s*"), " ");
    const std::regex declare(R"(Declare (?:Function|Sub) (\w+) Lib "TALVEN\.dll" \(([^)]*)\))");
    std::vector<Export> found;
    for (auto it = std::sregex_iterator(bas.begin(), bas.end(), declare); it != std::sregex_iterator(); ++it) {
        const std::string args = (*it)[2].str();
        const int count = args.find_first_not_of(' ') == std::string::npos
            ? 0
            : 1 + static_cast<int>(std::count(args.begin(), args.end(), ','));
        found.push_back(Export{(*it)[1].str(), count});
    }
    EXPECT_EQ(found, Listed());
}

TEST(ExportList, HeaderDeclaresNoExportOutsideTheList)
{
    const std::string header = ReadSource("api/talven.h");
    const std::regex declaration(R"(TALVEN_API\s[^;(]*TALVEN_CALL\s+(\w+)\s*\()");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    std::vector<std::string> listed;
    for (const Export &e : Listed())
        listed.push_back(e.name);
    EXPECT_EQ(found, listed);
}

}  // namespace
