// Settings of the POSIX platform layer that have no Win32 counterpart: where
// drives come from, where named-mutex lock files live, which Windows version
// is reported, and how Sleep waits. A process sets them before it loads
// readers; the library itself never calls these.
#ifndef TALVEN_PLATFORM_POSIX_CONTROL_H
#define TALVEN_PLATFORM_POSIX_CONTROL_H

#include "platform/drive_provider.h"
#include "platform/win32.h"

namespace platform {

// Source of the physical drives ("\\.\PHYSICALDRIVEn"). There is none by
// default, so no drive opens and nothing under /dev is touched. The provider
// must outlive every handle it opened; nullptr removes it.
void SetDriveProvider(DriveProvider *provider);

// Directory of the lock files behind named mutexes; every process that
// shares markers must use the same one. Created when missing.
void SetMutexDirectory(const char *directory);
const char *MutexDirectory();

// What GetVersionExA reports; by default the NT family (platform 2, 5.1).
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, bool fails = false);

// Replaces the real wait of Sleep (nullptr restores it).
using SleepHook = void (*)(DWORD milliseconds);
void SetSleepHook(SleepHook hook);

} // namespace platform

#endif
