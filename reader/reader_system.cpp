// SPDX-License-Identifier: BSD-3-Clause
#include "reader/reader_system.h"

#include <errno.h>

#include <memory>

#include "platform/posix/control.h"
#include "platform/win32.h"
#if defined(__linux__)
#  include "platform/linux/sg_drives.h"
#endif

namespace {

#if defined(__linux__)
// The provider must outlive every handle it opened: it is dropped only
// after the platform stopped using it.
std::unique_ptr<platform::linux_sg::SgDriveProvider> g_systemDrives;
#endif

}  // namespace

bool ReaderUseSystemDrives(const char *onlyNode)
{
#if defined(__linux__)
    platform::linux_sg::SgOptions options = platform::linux_sg::DefaultSgOptions();
    if (onlyNode != nullptr)
        options.onlyNode = onlyNode;
    auto drives = std::make_unique<platform::linux_sg::SgDriveProvider>(options);
    platform::SetDriveProvider(drives.get());
    g_systemDrives = std::move(drives);
    return true;
#else
    static_cast<void>(onlyNode);
    return false;
#endif
}

void ReaderUseNoDrives()
{
    platform::SetDriveProvider(nullptr);
#if defined(__linux__)
    g_systemDrives.reset();
#endif
}

std::string ReaderSysfsRoot()
{
#if defined(__linux__)
    return platform::linux_sg::DefaultSgOptions().sysfsRoot;
#else
    return std::string();
#endif
}

std::string ReaderDriveNode(int drive)
{
#if defined(__linux__)
    if (g_systemDrives == nullptr || drive < 0)
        return std::string();
    const auto drives = g_systemDrives->Drives();
    return static_cast<size_t>(drive) < drives.size() ? drives[static_cast<size_t>(drive)].devicePath : std::string();
#else
    static_cast<void>(drive);
    return std::string();
#endif
}

std::string ReaderDeniedNodes()
{
    std::string nodes;
#if defined(__linux__)
    if (g_systemDrives == nullptr)
        return nodes;
    for (const auto &failure : g_systemDrives->Failures()) {
        if (failure.error == EACCES || failure.error == EPERM)
            nodes += (nodes.empty() ? "" : ", ") + failure.devicePath;
    }
#endif
    return nodes;
}

std::string ReaderDeniedReaderNodes()
{
    std::string nodes;
#if defined(__linux__)
    if (g_systemDrives == nullptr)
        return nodes;
    for (const auto &failure : g_systemDrives->Failures()) {
        if ((failure.error == EACCES || failure.error == EPERM) &&
            platform::linux_sg::UdevMarksReader(failure.major, failure.minor))
            nodes += (nodes.empty() ? "" : ", ") + failure.devicePath;
    }
#endif
    return nodes;
}

void ReaderSetMarkerDirectory(const char *directory) { platform::SetMutexDirectory(directory); }

const char *ReaderMarkerDirectory() { return platform::MutexDirectory(); }

bool ReaderMarkerExists(const char *name, bool *failed)
{
    if (failed != nullptr)
        *failed = false;
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    if (h == nullptr) {
        // The POSIX layer never reports ERROR_ACCESS_DENIED for a marker:
        // any failure is the marker's own.
        if (failed != nullptr)
            *failed = true;
        return false;
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(h);
    return existed;
}
