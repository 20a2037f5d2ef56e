// SPDX-License-Identifier: BSD-3-Clause
// The list of exports (api/talven_exports.h) against what restates it: the
// declarations of talven.h (checked by the compiler), the export names and
// stdcall sizes of talven.def, the Declare statements of Talven.bas (both
// its branches: VBA7, for 32-bit and 64-bit VBA, and VB5/6), each argument
// and result against the C prototype.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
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

// What a Visual Basic Declare passes for each C parameter type, the same in
// both branches: a 32-bit integer is a Long on every machine; an address is
// passed ByRef (integers, bytes) or as a ByVal String (text).
template <typename T>
struct VbArgument;
template <>
struct VbArgument<int> {
    static constexpr const char *kText = "ByVal Long";
};
template <>
struct VbArgument<unsigned int> {
    static constexpr const char *kText = "ByVal Long";
};
template <>
struct VbArgument<int *> {
    static constexpr const char *kText = "ByRef Long";
};
template <>
struct VbArgument<unsigned char *> {
    static constexpr const char *kText = "ByRef Byte";
};
template <>
struct VbArgument<const unsigned char *> {
    static constexpr const char *kText = "ByRef Byte";
};
template <>
struct VbArgument<char *> {
    static constexpr const char *kText = "ByVal String";
};
template <>
struct VbArgument<const char *> {
    static constexpr const char *kText = "ByVal String";
};

// The result: none (a Sub), a 32-bit Long, or an address: LongPtr in VBA7
// (64 bits in 64-bit VBA), Long in VB5/6, which is 32-bit only.
template <typename R>
std::string VbResult(bool vba7)
{
    if constexpr (std::is_void<R>::value) {
        return "";
    } else if constexpr (std::is_pointer<R>::value) {
        return vba7 ? "LongPtr" : "Long";
    } else {
        static_assert(sizeof(R) == 4, "32-bit results only");
        return "Long";
    }
}

template <typename R, typename... A>
std::string VbSignature(R (*)(A...), bool vba7)
{
    std::string text;
    for (const char *argument : {VbArgument<A>::kText...})
        text += std::string(text.empty() ? "" : ", ") + argument;
    return "(" + text + ") " + VbResult<R>(vba7);
}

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

// One Declare statement: the export, and its arguments and result as
// "(ByVal Long, ByRef Byte) Long" ("" after the bracket for a Sub).
struct Declaration {
    Export exported;
    std::string signature;
    bool ptrSafe;
};

// The Declare statements of Talven.bas by branch: "VBA7" (#If VBA7 Then),
// "VB5/6" (#Else) and "" (outside any #If).
std::map<std::string, std::vector<Declaration>> VisualBasicDeclarations()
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
    std::map<std::string, std::vector<Declaration>> found;
    std::string branch;
    for (const std::string &s : statements) {
        if (s.empty() || s[0] == '\'')
            continue;
        if (s == "#If VBA7 Then ") {
            branch = "VBA7";
            continue;
        }
        if (s == "#Else ") {
            branch = "VB5/6";
            continue;
        }
        if (s == "#End If ") {
            branch.clear();
            continue;
        }
        size_t at = s.find("Declare ");
        if (at == std::string::npos)
            continue;
        const bool ptrSafe = s.compare(at, 16, "Declare PtrSafe ") == 0;
        at = s.find(' ', at + (ptrSafe ? 16 : 8));  // past "Function" or "Sub"
        const size_t nameEnd = s.find(' ', at + 1);
        EXPECT_NE(nameEnd, std::string::npos) << s;
        if (nameEnd == std::string::npos)
            continue;
        const std::string name = s.substr(at + 1, nameEnd - at - 1);
        EXPECT_EQ(s.compare(nameEnd, lib.size(), lib), 0) << s;
        const size_t open = nameEnd + lib.size();
        const size_t close = s.find(')', open);
        EXPECT_NE(close, std::string::npos) << s;
        if (close == std::string::npos)
            continue;
        const std::string args = Trim(s.substr(open, close - open));
        const int count = args.empty() ? 0 : 1 + static_cast<int>(std::count(args.begin(), args.end(), ','));
        // "ByVal readerName As String" -> "ByVal String".
        std::string signature;
        std::istringstream list(args);
        for (std::string argument; std::getline(list, argument, ',');) {
            std::istringstream words(argument);
            std::string passing, name2, as, type;
            words >> passing >> name2 >> as >> type;
            signature += std::string(signature.empty() ? "" : ", ") + passing + " " + type;
        }
        std::string result = Trim(s.substr(close + 1));
        if (result.compare(0, 3, "As ") == 0)
            result = result.substr(3);
        found[branch].push_back(Declaration{Export{name, count}, "(" + signature + ") " + result, ptrSafe});
    }
    return found;
}

TEST(ExportList, VisualBasicModuleDeclaresEachExportWithItsArguments)
{
    const auto found = VisualBasicDeclarations();
    EXPECT_EQ(found.count(""), 0u) << "a Declare outside #If VBA7 ... #Else ... #End If";
    for (const char *branch : {"VBA7", "VB5/6"}) {
        SCOPED_TRACE(branch);
        std::vector<Export> exports;
        if (found.count(branch) != 0) {
            for (const Declaration &d : found.at(branch))
                exports.push_back(d.exported);
        }
        EXPECT_EQ(exports, Listed());
    }
}

// Each argument and result against the C prototype in talven.h, for both
// machines: PtrSafe (which 64-bit VBA requires and VB5/6 does not know) in
// the VBA7 branch only, and LongPtr exactly where the C value is an address.
TEST(ExportList, VisualBasicDeclarationsMatchTheCPrototypes)
{
    std::map<std::string, std::string> c[2];
#define TALVEN_C_SIGNATURE(name, arguments)                                                                            \
  c[0][#name] = VbSignature(&::name, false);                                                                           \
  c[1][#name] = VbSignature(&::name, true);
    TALVEN_EXPORTS(TALVEN_C_SIGNATURE)
#undef TALVEN_C_SIGNATURE
    const auto found = VisualBasicDeclarations();
    for (const bool vba7 : {false, true}) {
        const std::string branch = vba7 ? "VBA7" : "VB5/6";
        ASSERT_EQ(found.count(branch), 1u) << branch;
        for (const Declaration &d : found.at(branch)) {
            const std::string &name = d.exported.name;
            EXPECT_EQ(d.ptrSafe, vba7) << branch << " " << name;
            ASSERT_EQ(c[vba7 ? 1 : 0].count(name), 1u) << name;
            EXPECT_EQ(d.signature, c[vba7 ? 1 : 0].at(name)) << branch << " " << name;
        }
    }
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
