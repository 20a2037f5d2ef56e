// SPDX-License-Identifier: BSD-3-Clause
// Support-library deployment: where the carried library is written, which
// file is loaded, the search fallback, all-or-nothing entry points, traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/native/support_fixture.h"
#include "transport/aspi/aspi_library.h"
#include "transport/deploy/deploy.h"
#include "transport/stmass/stmass_library.h"

namespace {

using test::FileExists;
using test::ReadFileBytes;

// What differs between the two libraries.
struct Library {
    int kind;
    int resource;
    const char *fileName;      // as written
    const char *searchedName;  // as searched
    const char *standin;
    const char *loadedTrace;
    const char *searchFailsTrace;
    const char *loadFailsTrace;
    const char *entryMissingTrace;
};

const Library kLibraries[] = {
    {OS_98, 101, "DeviceIF.DLL", "DEVICEIF.DLL", "DeviceIF",
     "Load Dll DEVICEIF.DLL  succeeds and GetProcAddress succeeds!   ", "SearchFile DEVICEIF.DLL fails!  ErrCode=2",
     "LoadFile DEVICEIF.DLL fails!  ErrCode=193",
     "Load Dll DEVICEIF.DLL  succeeds and GetProcAddress fails!  ErrCode=127"},
    {OS_ME, 103, "WNASPI32.DLL", "WNASPI32.DLL", "WNASPI32",
     "Load Dll WNASPI32.DLL  succeeds and GetProcAddress succeeds!   ", "SearchFile WNASPI32.DLL fails!  ErrCode=2",
     "Load Dll WNASPI32.DLL  fails!  ErrCode=193",
     "Load Dll WNASPI32.DLL succeeds and GetProcAddress fails!  ErrCode=127"},
};

HMODULE LoadedModule(int kind) { return kind == OS_98 ? STMassLibrary.Module : AspiLibrary.Module; }

bool LibraryEmpty(int kind)
{
    if (kind == OS_ME)
        return AspiLibrary.Module == nullptr && AspiLibrary.SendASPI32Command == nullptr;
    const STMassLibraryState zero = {};
    return std::memcmp(&STMassLibrary, &zero, sizeof zero) == 0;
}

std::string Padded(const std::string &base, size_t length)
{
    // Nested components (each under 255 characters) up to exactly length.
    std::string path = base;
    while (path.size() < length) {
        const size_t room = length - path.size() - 1;
        path += "/" + std::string(std::min<size_t>(room, 200), 'd');
    }
    return path;
}

class Deployment : public test::SupportFixture {
protected:
    // A directory argument: a made directory, or a text whose query fails or
    // which names no directory.
    enum class Dir { Ok, QueryFails, Missing, TooLong, EndsInBackslash };

    void Configure(platform::Directory which, Dir how, const std::string &made)
    {
        std::string text = made;
        switch (how) {
        case Dir::Ok: break;
        case Dir::QueryFails: platform::SetDirectory(which, nullptr); return;
        case Dir::Missing: text = made + "/absent"; break;
        case Dir::TooLong: text = made + "/" + std::string(250, 'x'); break;  // the query reports >= 260
        case Dir::EndsInBackslash: text = made + "\\"; break;
        }
        platform::SetDirectory(which, text.c_str());
    }
};

TEST_F(Deployment, WritesToTheFirstDirectoryThatAcceptsItAndLoadsThatFile)
{
    struct Case {
        Dir system, windows, current;
        int expected;  // 0 system, 1 Windows, 2 current
    };
    const Case cases[] = {
        {Dir::Ok, Dir::Ok, Dir::Ok, 0},
        {Dir::EndsInBackslash, Dir::Ok, Dir::Ok, 0},
        {Dir::Missing, Dir::Ok, Dir::Ok, 1},
        {Dir::QueryFails, Dir::EndsInBackslash, Dir::Ok, 1},
        {Dir::TooLong, Dir::Ok, Dir::Ok, 1},
        {Dir::Missing, Dir::Missing, Dir::Ok, 2},
        {Dir::QueryFails, Dir::QueryFails, Dir::EndsInBackslash, 2},
    };
    int round = 0;
    for (const Library &lib : kLibraries) {
        for (const Case &c : cases) {
            SCOPED_TRACE("library " + std::string(lib.fileName) + " case " + std::to_string(&c - cases));
            // Fresh directories each round: a loaded image is never rewritten.
            const std::string dirs[3] = {MakeDir("s" + std::to_string(round)), MakeDir("w" + std::to_string(round)),
                                         MakeDir("c" + std::to_string(round))};
            ++round;
            Configure(platform::Directory::System, c.system, dirs[0]);
            Configure(platform::Directory::Windows, c.windows, dirs[1]);
            Configure(platform::Directory::Current, c.current, dirs[2]);
            test::ClearTraces();
            Attach(lib.kind);
            ASSERT_NE(LoadedModule(lib.kind), nullptr);
            // Loaded by the path written: directory, one backslash, file name.
            EXPECT_EQ(platform::ModuleFileName(LoadedModule(lib.kind)), dirs[c.expected] + "\\" + lib.fileName);
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ(FileExists(dirs[d] + "/" + lib.fileName), d == c.expected) << "directory " << d;
            EXPECT_EQ(ReadFileBytes(dirs[c.expected] + "/" + lib.fileName), resources[lib.resource]);
            EXPECT_EQ(test::Traces(), std::vector<std::string>{lib.loadedTrace});
            TransportProcessDetach(false);
            EXPECT_TRUE(LibraryEmpty(lib.kind));
        }
    }
}

TEST_F(Deployment, PathsThatWouldNotFitInMaxPathSkipTheDirectory)
{
    // Directory, backslash and the 12-character name need 260 characters
    // with the terminator at 246 characters of directory: that still fits.
    struct Case {
        size_t length;
        bool fits;
    };
    const Case cases[] = {{246, true}, {247, false}, {259, false}};
    int round = 0;
    for (const Library &lib : kLibraries) {
        for (const Case &c : cases) {
            const std::string system = Padded(MakeDir("long" + std::to_string(round++)), c.length);
            ASSERT_EQ(system.size(), c.length);
            std::filesystem::create_directories(system);
            platform::SetDirectory(platform::Directory::System, system.c_str());
            Attach(lib.kind);
            ASSERT_NE(LoadedModule(lib.kind), nullptr);
            const std::string expected = (c.fits ? system : windowsDir) + "\\" + lib.fileName;
            EXPECT_EQ(platform::ModuleFileName(LoadedModule(lib.kind)), expected) << c.length;
            EXPECT_EQ(FileExists(system + "/" + lib.fileName), c.fits) << c.length;
            TransportProcessDetach(false);
            std::filesystem::remove(windowsDir + "/" + lib.fileName);
        }
    }
}

TEST_F(Deployment, ReplacesAnOlderFile)
{
    for (const Library &lib : kLibraries) {
        const std::string dir = MakeDir(std::string("replace-") + lib.standin);
        platform::SetDirectory(platform::Directory::System, dir.c_str());
        test::WriteFileBytes(dir + "/" + lib.fileName, std::vector<uint8_t>(100000, 0x5A));
        Attach(lib.kind);
        EXPECT_EQ(ReadFileBytes(dir + "/" + lib.fileName), resources[lib.resource]);
        EXPECT_NE(LoadedModule(lib.kind), nullptr);
        TransportProcessDetach(false);
    }
}

TEST_F(Deployment, WithoutAWritableDirectoryTheSearchFindsACopy)
{
    // The search compares names without regard to case, as Windows does.
    for (const Library &lib : kLibraries) {
        for (const char *how : {"no resource", "no directory", "no module handle"}) {
            SCOPED_TRACE(std::string(lib.fileName) + ", " + how);
            const std::string app = MakeDir(std::string("app-") + lib.standin + how);
            const std::string copy = app + "/" + std::string(lib.standin) + ".dll";
            test::WriteFileBytes(copy, test::StandinBytes(lib.standin));
            platform::SetDirectory(platform::Directory::Application, app.c_str());
            const HMODULE self = LibraryModule;
            if (how == std::string("no resource")) {
                SetResource(lib.resource, {});
            } else if (how == std::string("no directory")) {
                platform::SetDirectory(platform::Directory::System, nullptr);
                platform::SetDirectory(platform::Directory::Windows, (root + "/absent").c_str());
                platform::SetDirectory(platform::Directory::Current, nullptr);
            } else {
                LibraryModule = nullptr;  // nothing can be read out of the resources
            }
            test::ClearTraces();
            if (lib.kind == OS_98)
                PrepareDll_98();
            else
                PrepareDll_ME();
            LibraryModule = self;
            ASSERT_NE(LoadedModule(lib.kind), nullptr);
            EXPECT_EQ(platform::ModuleFileName(LoadedModule(lib.kind)), app + "\\" + lib.standin + ".dll");
            for (const std::string &dir : {systemDir, windowsDir, currentDir})
                EXPECT_FALSE(FileExists(dir + "/" + lib.fileName)) << dir;
            EXPECT_EQ(test::Traces(), std::vector<std::string>{lib.loadedTrace});
            (lib.kind == OS_98 ? FreeDll_98 : FreeDll_ME)();
            SetResource(lib.resource, test::StandinBytes(lib.standin));
            platform::SetDirectory(platform::Directory::System, systemDir.c_str());
            platform::SetDirectory(platform::Directory::Windows, windowsDir.c_str());
            platform::SetDirectory(platform::Directory::Current, currentDir.c_str());
            std::filesystem::remove(copy);
        }
    }
}

TEST_F(Deployment, ASearchResultOf1024CharactersOrMoreIsNotFound)
{
    for (const Library &lib : kLibraries) {
        SetResource(lib.resource, {});
        for (size_t pathLength : {1023u, 1024u, 1100u}) {
            // The found path is the directory, a backslash and the 12-character name.
            const std::string app =
                Padded(MakeDir(std::string("search-") + lib.standin + std::to_string(pathLength)), pathLength - 13);
            std::filesystem::create_directories(app);
            test::WriteFileBytes(app + "/" + lib.searchedName, test::StandinBytes(lib.standin));
            platform::SetDirectory(platform::Directory::Application, app.c_str());
            test::ClearTraces();
            (lib.kind == OS_98 ? PrepareDll_98 : PrepareDll_ME)();
            if (pathLength == 1023) {
                ASSERT_NE(LoadedModule(lib.kind), nullptr);
                EXPECT_EQ(platform::ModuleFileName(LoadedModule(lib.kind)).size(), 1023u);
            } else {
                EXPECT_TRUE(LibraryEmpty(lib.kind)) << pathLength;
                // Too long is reported like not found; the error code is whatever was last set.
                const std::string text = lib.searchFailsTrace;
                const std::string prefix = text.substr(0, text.find('=') + 1);
                ASSERT_EQ(test::Traces().size(), 1u);
                EXPECT_EQ(test::Traces()[0].substr(0, prefix.size()), prefix);
            }
            (lib.kind == OS_98 ? FreeDll_98 : FreeDll_ME)();
        }
    }
}

TEST_F(Deployment, FailuresLeaveTheLibraryEmptyAndTraceTheirText)
{
    const std::vector<uint8_t> notAModule(4096, 0x90);
    for (const Library &lib : kLibraries) {
        struct Case {
            const char *name;
            std::vector<uint8_t> resource;
            std::vector<std::string> traces;
        };
        // DeviceIF_lacking has six of the seven STMass names; DeviceIF has no
        // SendASPI32Command. A written file that fails to load sends the
        // search on, which finds that same file and fails again.
        const Case cases[] = {
            {"nothing anywhere", {}, {lib.searchFailsTrace}},
            {"not a module", notAModule, {lib.loadFailsTrace, lib.loadFailsTrace}},
            {"entry point missing",
             test::StandinBytes(lib.kind == OS_98 ? "DeviceIF_lacking" : "DeviceIF"),
             {lib.entryMissingTrace, lib.entryMissingTrace}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(lib.fileName) + ": " + c.name);
            const std::string dir = MakeDir(std::string("fail-") + lib.standin + c.name);
            platform::SetDirectory(platform::Directory::System, dir.c_str());
            SetResource(lib.resource, c.resource);
            test::ClearTraces();
            const size_t sleepsBefore = test::Sleeps().size();
            Attach(lib.kind);
            EXPECT_TRUE(LibraryEmpty(lib.kind));
            EXPECT_EQ(test::Traces(), c.traces);
            EXPECT_EQ(test::Sleeps().size(), sleepsBefore + 1);
            EXPECT_EQ(test::Sleeps().back(), 1u);
        }
        SetResource(lib.resource, test::StandinBytes(lib.standin));
    }
}

TEST_F(Deployment, AShortWriteCountsAsNotWrittenAndTheNextDirectoryIsTried)
{
    struct Case {
        const char *name;
        DWORD limit;
        bool reportFailure;
    };
    const Case cases[] = {
        {"nothing written, failure reported", 0, true},
        {"part written, failure reported", 100, true},
        {"part written, success reported", 100, false},
    };
    int round = 0;
    for (const Library &lib : kLibraries) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(lib.fileName) + ": " + c.name);
            const std::string system = MakeDir("short-s" + std::to_string(round));
            const std::string windows = MakeDir("short-w" + std::to_string(round++));
            platform::SetDirectory(platform::Directory::System, system.c_str());
            platform::SetDirectory(platform::Directory::Windows, windows.c_str());
            platform::SetWriteLimit(system.c_str(), c.limit, c.reportFailure);
            Attach(lib.kind);
            platform::SetWriteLimit(nullptr, 0, false);
            ASSERT_NE(LoadedModule(lib.kind), nullptr);
            EXPECT_EQ(platform::ModuleFileName(LoadedModule(lib.kind)), windows + "\\" + lib.fileName);
            EXPECT_FALSE(FileExists(system + "/" + lib.fileName));  // the partial file is gone
            EXPECT_EQ(ReadFileBytes(windows + "/" + lib.fileName), resources[lib.resource]);
            TransportProcessDetach(false);
        }
    }
}

TEST_F(Deployment, WhenTheWrittenFileDoesNotLoadTheSearchFindsAnother)
{
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.fileName);
        // The carried resource is no module; a working copy sits in the
        // application directory, which the search looks at first.
        const std::string app = MakeDir(std::string("fallback-") + lib.standin);
        test::WriteFileBytes(app + "/" + lib.searchedName, test::StandinBytes(lib.standin));
        platform::SetDirectory(platform::Directory::Application, app.c_str());
        SetResource(lib.resource, std::vector<uint8_t>(4096, 0x90));
        test::ClearTraces();
        Attach(lib.kind);
        ASSERT_NE(LoadedModule(lib.kind), nullptr);
        EXPECT_EQ(platform::ModuleFileName(LoadedModule(lib.kind)), app + "\\" + lib.searchedName);
        EXPECT_EQ(test::Traces(), (std::vector<std::string>{lib.loadFailsTrace, lib.loadedTrace}));
        TransportProcessDetach(false);
        SetResource(lib.resource, test::StandinBytes(lib.standin));
    }
}

TEST_F(Deployment, TheNtFamilyWritesAndLoadsNothing)
{
    Attach(OS_NT);
    EXPECT_EQ(OsKind, OS_NT);
    EXPECT_TRUE(LibraryEmpty(OS_98));
    EXPECT_TRUE(LibraryEmpty(OS_ME));
    for (const std::string &dir : {systemDir, windowsDir, currentDir})
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << dir;
    EXPECT_TRUE(test::Traces().empty());
    EXPECT_TRUE(test::Sleeps().empty());
    TransportProcessDetach(false);  // nothing was loaded: nothing happens
}

TEST_F(Deployment, DetachUnloadsExceptAtProcessExit)
{
    for (const Library &lib : kLibraries) {
        const std::string dir = MakeDir(std::string("detach-") + lib.standin);
        platform::SetDirectory(platform::Directory::System, dir.c_str());
        Attach(lib.kind);
        const HMODULE loaded = LoadedModule(lib.kind);
        ASSERT_NE(loaded, nullptr);
        TransportProcessDetach(true);  // process exit: the system unloads everything itself
        EXPECT_EQ(LoadedModule(lib.kind), loaded);
        EXPECT_FALSE(platform::ModuleFileName(loaded).empty());
        TransportProcessDetach(false);
        EXPECT_TRUE(LibraryEmpty(lib.kind));
        EXPECT_TRUE(platform::ModuleFileName(loaded).empty());  // gone from the process
        TransportProcessDetach(false);                          // never loaded now: nothing happens
    }
}

TEST_F(Deployment, AttachForWindows98ClearsOnlyTheMassStorageLibrary)
{
    Attach(OS_ME);
    const HMODULE aspi = AspiLibrary.Module;
    ASSERT_NE(aspi, nullptr);
    STMassLibrary.STMass_CloseDevice = reinterpret_cast<STMass_CloseDevice_t>(1);  // a stale value
    SetResource(101, {});                                                          // and nothing to load instead
    Attach(OS_98);
    EXPECT_TRUE(LibraryEmpty(OS_98));
    EXPECT_EQ(AspiLibrary.Module, aspi);
    EXPECT_NE(AspiLibrary.SendASPI32Command, nullptr);
}

}  // namespace
