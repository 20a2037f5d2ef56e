// SPDX-License-Identifier: BSD-3-Clause
#include "tests/native/support_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/native/scratch_dir.h"

namespace test {

std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string &path) { return std::filesystem::exists(path); }

std::string StandinPath(const std::string &name) { return std::string(STANDIN_DIR) + "/" + name + ".so"; }

std::vector<uint8_t> StandinBytes(const std::string &name)
{
    static std::map<std::string, std::vector<uint8_t>> cache;  // read once per program
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, ReadFileBytes(StandinPath(name))).first;
    return it->second;
}

void SupportFixture::SetUp()
{
    SimFixture::SetUp();
    const std::string made = MakeScratchDirectory("talven-deploy");
    ASSERT_FALSE(made.empty());
    root = made;
    systemDir = MakeDir("system");
    windowsDir = MakeDir("windows");
    currentDir = MakeDir("current");
    applicationDir = MakeDir("application");
    platform::SetDirectory(platform::Directory::System, systemDir.c_str());
    platform::SetDirectory(platform::Directory::Windows, windowsDir.c_str());
    platform::SetDirectory(platform::Directory::Current, currentDir.c_str());
    platform::SetDirectory(platform::Directory::Application, applicationDir.c_str());
    SetResource(101, StandinBytes("DeviceIF"));
    SetResource(103, StandinBytes("WNASPI32"));
}

void SupportFixture::TearDown()
{
    FreeDll_98();
    FreeDll_ME();
    OsKind = OS_NT;
    platform::RemoveResources(LibraryModule);
    platform::RestoreDirectories();
    platform::SetReportedVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    SimFixture::TearDown();
}

std::string SupportFixture::MakeDir(const std::string &name)
{
    const std::string path = root + "/" + name;
    std::filesystem::create_directories(path);
    return path;
}

void SupportFixture::SetResource(int id, const std::vector<uint8_t> &bytes)
{
    // The registry has no replace: rebuild the module's set.
    resources[id] = bytes;
    platform::RemoveResources(LibraryModule);
    for (const auto &entry : resources) {
        if (!entry.second.empty())
            platform::AddResource(LibraryModule, "DLL_LIB", static_cast<WORD>(entry.first), entry.second.data(),
                                  entry.second.size());
    }
}

void SupportFixture::Attach(int kind)
{
    if (kind == OS_98)
        platform::SetReportedVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    else if (kind == OS_ME)
        platform::SetReportedVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 90);
    else
        platform::SetReportedVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    TransportProcessAttach(LibraryModule);
}

HMODULE SupportFixture::Standin() const { return OsKind == OS_98 ? STMassLibrary.Module : AspiLibrary.Module; }

std::vector<StandinCall> SupportFixture::Calls() const
{
    std::vector<StandinCall> calls(Control<SimCallCount_t>("SimCallCount")());
    for (uint32_t i = 0; i < calls.size(); ++i)
        Control<SimGetCall_t>("SimGetCall")(i, &calls[i]);
    return calls;
}

void BackEndFixture::AttachFresh(int kind)
{
    Attach(kind);
    ASSERT_NE(Standin(), nullptr);
    Control<SimReset_t>("SimReset")();
    ClearTraces();
}

void BackEndFixture::TearDown()
{
    for (DeviceRecord *r : records)
        OD_CloseDevice(r);
    records.clear();
    SupportFixture::TearDown();
}

int BackEndFixture::Enumerate(int capacity)
{
    DeviceRecord *list[60] = {};
    int count = -1;
    DiskInit(list, capacity, &count);
    records.insert(records.end(), list, list + count);
    return count;
}

}  // namespace test
