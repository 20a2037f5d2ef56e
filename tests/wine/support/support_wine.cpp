// SPDX-License-Identifier: BSD-3-Clause
#include "tests/wine/support/support_wine.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/wine/harness/harness.h"

namespace support {

std::string SystemDirectory()
{
    char buffer[MAX_PATH] = {};
    GetSystemDirectoryA(buffer, MAX_PATH);
    return buffer;
}

std::string WindowsDirectory()
{
    char buffer[MAX_PATH] = {};
    GetWindowsDirectoryA(buffer, MAX_PATH);
    return buffer;
}

std::string CurrentDirectory()
{
    char buffer[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, buffer);
    return buffer;
}

std::string WindowsPath(const std::string &hostPath) { return harness::WindowsPath(hostPath); }

std::vector<unsigned char> ReadBytes(const std::string &path)
{
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

bool WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Remove(const std::string &path)
{
    // A stand-in that completed an ASPI request from its own thread stays
    // loaded (and its file in use) until that thread has left it, which
    // under load can be a moment after the test that used it ended.
    for (int attempt = 0; attempt < 250; ++attempt) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        if (!Exists(path))
            return true;
        Sleep(20);
    }
    return false;
}

std::string StandinFile(const std::string &name) { return WindowsPath(STANDIN_DIR "/" + name + ".DLL"); }
std::string ReleaseDll() { return WindowsPath(RELEASE_TALVEN); }
std::string TestDll() { return WindowsPath(TEST_TALVEN); }

Talven::Talven(const std::string &path)
{
    module_ = LoadLibraryA(path.c_str());
    EXPECT_NE(module_, nullptr) << path << " error " << GetLastError();
    // The attach has written and loaded the support library already; from
    // here on no drive can open (this library sends no drive commands on
    // Windows 98 or ME, and never reaches a real one).
    if (module_ != nullptr) {
        EXPECT_TRUE(harness::InstallDriveHooks(module_));
    }
}

void Talven::Free()
{
    if (module_ != nullptr)
        FreeLibrary(module_);
    module_ = nullptr;
}

std::string LoadedPath(const char *moduleName)
{
    const HMODULE m = GetModuleHandleA(moduleName);
    if (m == nullptr)
        return std::string();
    char buffer[MAX_PATH] = {};
    GetModuleFileNameA(m, buffer, MAX_PATH);
    return buffer;
}

bool Unloaded(const char *moduleName)
{
    // A stand-in thread that completed a request late may hold the module
    // for a moment after its last signal.
    for (int i = 0; i < 200; ++i) {
        if (GetModuleHandleA(moduleName) == nullptr)
            return true;
        Sleep(10);
    }
    return false;
}

std::vector<StandinCall> Calls(const char *moduleName)
{
    std::vector<StandinCall> calls(Control<SimCallCount_t>(moduleName, "SimCallCount")());
    for (uint32_t i = 0; i < calls.size(); ++i)
        Control<SimGetCall_t>(moduleName, "SimGetCall")(i, &calls[i]);
    return calls;
}

void ExchangeApdus(const Talven &talven, int slot)
{
    using TsiApi = int(__stdcall *)(int, int, const unsigned char *, int *, unsigned char *);
    const TsiApi tsi = talven.Export<TsiApi>("ICC_tsi_api");
    ASSERT_NE(tsi, nullptr);
    const unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x02};
    const unsigned char read[] = {0x00, 0xB0, 0x00, 0x00, 0x20};
    unsigned char response[256] = {};
    int length = -1;
    EXPECT_EQ(tsi(slot, sizeof select, select, &length, response), 0x9000);
    EXPECT_EQ(tsi(slot, sizeof read, read, &length, response), 0x9000);
    ASSERT_EQ(length, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(response[i], i) << "byte " << i;
}

bool SamePath(const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

}  // namespace support
