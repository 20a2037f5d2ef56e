// SPDX-License-Identifier: BSD-3-Clause
// A simulated Windows 98 / ME machine for the support-library tests: private
// system, Windows, current and application directories, the library's
// resources holding the stand-in modules, and access to the controls of the
// stand-in that the library loaded.
#ifndef TALVEN_TESTS_NATIVE_SUPPORT_FIXTURE_H
#define TALVEN_TESTS_NATIVE_SUPPORT_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "sim/standins/standin_control.h"
#include "tests/native/sim_fixture.h"
#include "transport/aspi/aspi_library.h"
#include "transport/core.h"
#include "transport/stmass/stmass_library.h"

namespace test {

std::vector<uint8_t> ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool FileExists(const std::string &path);
// Built stand-in modules: "DeviceIF", "DeviceIF_lacking", "WNASPI32".
std::vector<uint8_t> StandinBytes(const std::string &name);
std::string StandinPath(const std::string &name);

class SupportFixture : public SimFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh directory under this test's own temporary root.
    std::string MakeDir(const std::string &name);
    // Resource id of the library's module (replaces an earlier one; no bytes: none).
    void SetResource(int id, const std::vector<uint8_t> &bytes);
    // Attach as Windows 98 (OS_98), ME (OS_ME) or the NT family.
    void Attach(int kind);

    // Controls of the loaded stand-in (DeviceIF for OS_98, WNASPI32 for OS_ME).
    HMODULE Standin() const;
    template <typename Fn>
    Fn Control(const char *name) const
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(Standin(), name)));
    }
    std::vector<StandinCall> Calls() const;
    void ClearCalls() const { Control<SimClearLog_t>("SimClearLog")(); }

    std::map<int, std::vector<uint8_t>> resources;
    std::string root;
    std::string systemDir, windowsDir, currentDir, applicationDir;
};

// A back end attached for one kind with its stand-in reset: enumerates into
// `records`, which are released after the test.
class BackEndFixture : public SupportFixture {
protected:
    void AttachFresh(int kind);
    void TearDown() override;
    int Enumerate(int capacity = 60);

    std::vector<DeviceRecord *> records;
};

// A packed field by value: gtest would bind a reference to it.
template <typename T>
T FieldValue(T value)
{
    return value;
}

}  // namespace test

#endif
