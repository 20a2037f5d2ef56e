// SPDX-License-Identifier: BSD-3-Clause
// Last error, version report, upper-casing and Sleep.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/posix/control.h"
#include "platform/posix/handle_table.h"

namespace {

thread_local DWORD t_lastError = 0;

struct ReportedVersion {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 5;
    DWORD minor = 1;
    bool fails = false;
};
ReportedVersion g_version;
std::atomic<platform::SleepHook> g_sleepHook{nullptr};

}  // namespace

namespace platform {

void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, bool fails)
{
    g_version = ReportedVersion{platformId, major, minor, fails};
}

void SetSleepHook(SleepHook hook) { g_sleepHook.store(hook); }

}  // namespace platform

extern "C" {

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || g_version.fails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = g_version.major;
    info->dwMinorVersion = g_version.minor;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = g_version.platformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

// Win32 upper-cases with the user's locale; the ANSI letters are what the
// library's names contain, so plain ASCII mapping is enough here.
LPSTR CharUpperA(LPSTR text)
{
    if (text == nullptr)
        return text;
    for (char *p = text; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
    return text;
}

void Sleep(DWORD milliseconds)
{
    if (const platform::SleepHook hook = g_sleepHook.load()) {
        hook(milliseconds);
        return;
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

BOOL CloseHandle(HANDLE h)
{
    if (!platform::detail::RemoveHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
