// SPDX-License-Identifier: BSD-3-Clause
// Every export removes exactly its own arguments and runs on a stack that is
// only 4-byte aligned, as Visual Basic and older callers leave it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "api/talven_exports.h"
#include "tests/wine/harness/harness.h"

namespace {

struct ExportCall {
    const char *name;
    int argumentCount;
};

#define TALVEN_EXPORT_CALL(name, arguments) {#name, arguments},
const ExportCall kExports[] = {TALVEN_EXPORTS(TALVEN_EXPORT_CALL)};
#undef TALVEN_EXPORT_CALL

// Arguments that each export handles without a device: slot 99 names no
// slot, lengths are 0, modes are neither 1 nor 2.
TEST(Exports, EachRemovesExactlyItsArguments)
{
    static unsigned char bytes[4096];
    static char text[4096];
    static int length;
    const uint32_t b = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bytes));
    const uint32_t t = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
    const uint32_t l = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&length));
    struct Case {
        const char *name;
        std::vector<uint32_t> args;
    };
    const Case cases[] = {
        {"CT_open", {t, 1, 0}},
        {"CT_close", {99}},
        {"GetUsbOpenMode", {99}},
        {"SetUsbOpenMode", {99, 0}},
        {"ICC_reset", {99, b, b + 8}},
        {"ICC_tsi_api", {99, 0, b, l, b + 8}},
        {"ICC_tsi_apiT0", {99, 0, b, l, b + 8}},
        {"ICC_read_file", {99, 0, 0, b}},
        {"ICC_write_file", {99, 0, 0, b}},
        {"ICC_present", {99}},
        {"ICC_set_NAD", {99, 0}},
        {"ICC_resetVB", {99, l, t}},
        {"ICC_tsi_apiVB", {99, 0, t, l, t + 2048}},
        {"ICC_tsi_apiT0VB", {99, 0, t, l, t + 2048}},
        {"CHexToBin", {b, t, 0}},
        {"BinToCHex", {t, b, 0}},
        {"SingleDES", {1, b, 16, b + 64, b + 128}},
        {"TripleDES", {1, b, 16, b + 64, b + 128}},
        {"SingleMAC", {b, b + 16, 16, b + 64, b + 128}},
        {"TripleMAC", {b, b + 16, 16, b + 64, b + 128}},
        {"SHA1", {b, 64, b + 128}},
        {"SHA1VB", {t, 0, t + 2048}},
        {"SingleDESVB", {1, t, 0, t + 100, t + 2048}},
        {"TripleDESVB", {1, t, 0, t + 100, t + 2048}},
        {"SingleMACVB", {t, t, 0, t + 100, t + 2048}},
        {"TripleMACVB", {t, t, 0, t + 100, t + 2048}},
    };
    // One case per export of the list, with as many arguments.
    ASSERT_EQ(std::size(cases), std::size(kExports));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_STREQ(cases[i].name, kExports[i].name);
        EXPECT_EQ(cases[i].args.size(), static_cast<size_t>(kExports[i].argumentCount)) << cases[i].name;
    }
    HMODULE talven = harness::LoadTalven();
    std::strcpy(text, "XYZ");  // CT_open refuses this name at once
    std::strcpy(text + 100, "00112233445566778899");
    for (const Case &c : cases) {
        const void *fn = reinterpret_cast<const void *>(GetProcAddress(talven, c.name));
        ASSERT_NE(fn, nullptr) << c.name;
        for (int skew : {0, 4, 8, 12}) {
            uint32_t result = 0;
            const int32_t drift =
                harness::MeasureStdcall(fn, static_cast<int>(c.args.size()), c.args.data(), skew, &result);
            EXPECT_EQ(drift, 0) << c.name << " with stack skew " << skew;
        }
    }
}

TEST(Exports, NoSupportLibraryIsLoadedOnTheNtKind)
{
    harness::LoadTalven();
    EXPECT_EQ(GetModuleHandleA("wnaspi32.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("DeviceIF.dll"), nullptr);
}

}  // namespace
