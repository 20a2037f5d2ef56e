// SPDX-License-Identifier: BSD-3-Clause
// The x64 TALVEN.dll under 64-bit Wine: the 26 plain names in its export
// table; the pass-through request it hands to DeviceIoControl, in the x64
// layout with pointer-sized handles; and a transport that finds the NT
// family whatever Windows says it is.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "api/talven.h"
#include "api/talven_exports.h"
#include "platform/scsi_pass_through.h"
#include "sim/card.h"
#include "sim/reader.h"
#include "tests/wine/harness/harness.h"
#include "transport/backend.h"
#include "transport/core.h"

namespace {

static_assert(sizeof(void *) == 8, "the x64 suite is built for x64");

TEST(X64Exports, ExactlyThePlainNamesResolveByName)
{
    HMODULE talven = harness::LoadTalven();
    auto *base = reinterpret_cast<const BYTE *>(talven);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(base + dos->e_lfanew);
    ASSERT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    const auto *names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    std::set<std::string> table;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        table.insert(reinterpret_cast<const char *>(base + names[i]));

    std::set<std::string> expected;
#define TALVEN_EXPORT_NAME(name, arguments) expected.insert(#name);
    TALVEN_EXPORTS(TALVEN_EXPORT_NAME)
#undef TALVEN_EXPORT_NAME
    EXPECT_EQ(table, expected);
    for (const std::string &name : expected)
        EXPECT_NE(GetProcAddress(talven, name.c_str()), nullptr) << name;
    // No stdcall decoration on x64: the decorated form is not a name.
    EXPECT_EQ(GetProcAddress(talven, "CT_open@12"), nullptr);
    EXPECT_EQ(GetProcAddress(talven, "_CT_open@12"), nullptr);
}

// What the DLL hands to DeviceIoControl, recorded before the harness's own
// hook carries it out.
struct SeenRequest {
    HANDLE device;
    DWORD inSize, outSize;
    ScsiPassThrough64 header;
    uint8_t cdb0;
};
std::vector<SeenRequest> g_seen;
using DeviceIoControlFn = BOOL(WINAPI *)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
DeviceIoControlFn g_next = nullptr;

BOOL WINAPI RecordingDeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                     LPDWORD returned, LPOVERLAPPED overlapped)
{
    SeenRequest seen{};
    seen.device = device;
    seen.inSize = inSize;
    seen.outSize = outSize;
    if (in != nullptr && inSize >= sizeof seen.header) {
        std::memcpy(&seen.header, in, sizeof seen.header);
        seen.cdb0 = seen.header.Cdb[0];
    }
    g_seen.push_back(seen);
    return g_next(device, code, in, inSize, out, outSize, returned, overlapped);
}

using CtOpenFn = int(__stdcall *)(const char *, int, int);
using CtCloseFn = int(__stdcall *)(int);
using ResetFn = int(__stdcall *)(int, unsigned char *, unsigned char *);

TEST(X64Request, TheX64LayoutWithAPointerSizedHandle)
{
    HMODULE talven = harness::LoadTalven();
    sim::World world;
    world.Attach(0, std::make_shared<sim::Disk>());
    auto reader = std::make_shared<sim::Reader>();
    reader->InsertCard(sim::MakeDemoCard());
    world.Attach(1, reader);
    harness::DriveHooks hooks(talven, world);
    ASSERT_TRUE(hooks.Installed());
    g_next = reinterpret_cast<DeviceIoControlFn>(harness::PatchImport(
        talven, "kernel32.dll", "DeviceIoControl", reinterpret_cast<void *>(RecordingDeviceIoControl)));
    ASSERT_NE(g_next, nullptr);
    g_seen.clear();

    const auto open = harness::Export<CtOpenFn>(talven, "CT_open");
    const auto close = harness::Export<CtCloseFn>(talven, "CT_close");
    const auto reset = harness::Export<ResetFn>(talven, "ICC_reset");
    const int slot = open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    ASSERT_GE(slot, 1);
    unsigned char atr[256] = {}, atrLength = 0;
    EXPECT_EQ(reset(slot, &atrLength, atr), 0x9000);
    EXPECT_GT(atrLength, 0);
    close(slot);
    harness::PatchImport(talven, "kernel32.dll", "DeviceIoControl", reinterpret_cast<void *>(g_next));

    ASSERT_FALSE(g_seen.empty());
    for (const SeenRequest &seen : g_seen) {
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(seen.cdb0));
        // The harness's handles lie above 4 GiB: the DLL kept all 64 bits.
        EXPECT_GT(reinterpret_cast<uintptr_t>(seen.device), uintptr_t{0xFFFFFFFFu});
        EXPECT_EQ(seen.header.Length, 56);
        EXPECT_EQ(seen.header.SenseInfoOffset, 60u);
        EXPECT_EQ(seen.header.DataBufferOffset, 92u);
        EXPECT_EQ(seen.inSize, 92u + 135168u);
        EXPECT_EQ(seen.outSize, 92u + seen.header.DataTransferLength);
        EXPECT_GE(seen.header.CdbLength, 6);
    }
    EXPECT_EQ(hooks.RefusedDeviceOpens(), 0);
}

TEST(X64Transport, PassThroughIsTheOnlyBackEndWhateverTheVersion)
{
    EXPECT_EQ(kBackEnds[0]->Kind, OS_NT);
    // The kinds of 98 and ME find no back end of their own.
    EXPECT_EQ(BackEndFor(OS_98).Kind, OS_NT);
    EXPECT_EQ(BackEndFor(OS_ME).Kind, OS_NT);
    struct Case {
        DWORD platform, minor;
    };
    const Case cases[] = {{VER_PLATFORM_WIN32_WINDOWS, 10},
                          {VER_PLATFORM_WIN32_WINDOWS, 90},
                          {VER_PLATFORM_WIN32_WINDOWS, 0},
                          {VER_PLATFORM_WIN32_NT, 2}};
    for (const Case &c : cases) {
        OSVERSIONINFOA version;
        std::memset(&version, 0, sizeof version);
        version.dwOSVersionInfoSize = sizeof version;
        version.dwPlatformId = c.platform;
        version.dwMinorVersion = c.minor;
        EXPECT_EQ(ChooseOsKind(TRUE, version), OS_NT) << c.platform << "." << c.minor;
    }
    OSVERSIONINFOA none{};
    EXPECT_EQ(ChooseOsKind(FALSE, none), OS_NT);
}

}  // namespace
