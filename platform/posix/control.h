// SPDX-License-Identifier: BSD-3-Clause
// Settings of the POSIX platform layer that have no Win32 counterpart: where
// drives come from, where named-mutex lock files live, which Windows version
// is reported, and how Sleep waits. A process sets them before it loads
// readers; the library itself never calls these.
#ifndef TALVEN_PLATFORM_POSIX_CONTROL_H
#define TALVEN_PLATFORM_POSIX_CONTROL_H

#include <stddef.h>

#include <string>

#include "platform/drive_provider.h"
#include "platform/win32.h"

namespace platform {

// Source of the physical drives ("\\.\PHYSICALDRIVEn"). Until a process
// sets one, the drives are the system's: on Linux the SCSI generic nodes of
// USB disks (platform/linux/sg_drives.h), elsewhere none. nullptr leaves the
// process with no drives at all, so nothing under /dev is touched; the
// simulator's library sets that before main for every program that links it.
// The provider must outlive every handle it opened.
void SetDriveProvider(DriveProvider *provider);

// Directory of the lock files behind named mutexes; every process that
// shares markers must use the same one. nullptr (the start) means the
// default, found at each use: kSystemMutexDirectory when it is there in the
// shared form (root's, sticky and setgid, closed to others: the packages' and
// the install's tmpfiles rule make it root:plugdev 3770) and this user may
// use it, so root and the group's members share markers; else the user's
// own $XDG_RUNTIME_DIR/talven, or /tmp/talven-mutex-UID. A directory is
// used only in the shared form or as the user's own with no access for
// others (see marker_directory.h); a private one is made when missing.
extern const char kSystemMutexDirectory[];
bool IsSharedMutexDirectory(const char *path);
void SetMutexDirectory(const char *directory);
const char *MutexDirectory();
// Why this thread's last CreateMutexA failed to make a marker (the directory
// refused, its guard held too long, no room, ...), naming the directory or
// file; empty after a success.
std::string MarkerProblem();

// The drive provider's fingerprint of the drives that may be readers (see
// DriveProvider::Fingerprint); false when it cannot tell.
bool DrivesFingerprint(uint64_t *value);

// What GetVersionExA reports; by default the NT family (platform 2, 5.1).
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, bool fails = false);

// Replaces the real wait of Sleep (nullptr restores it).
using SleepHook = void (*)(DWORD milliseconds);
void SetSleepHook(SleepHook hook);

// The directories of GetSystemDirectoryA, GetWindowsDirectoryA and
// GetCurrentDirectoryA, and those that SearchPathA and LoadLibraryA search
// (application, system, Windows, current, in that order). nullptr makes the
// query fail. By default the system and Windows queries fail, so no host
// directory is ever written; the application directory is the executable's
// and the current directory the working directory.
enum class Directory { Application, System, Windows, Current };
void SetDirectory(Directory which, const char *path);
void RestoreDirectories();

// Resources of a module (the native library has no resource section): a
// copy of size bytes, found by FindResourceA(module, id, type).
void AddResource(HMODULE module, const char *type, WORD id, const void *data, size_t size);
void RemoveResources(HMODULE module);

// Writes to files in `directory` (nullptr: none) stop after `limit` bytes
// of each WriteFile call: reported as a failure (ERROR_DISK_FULL) when
// reportFailure, else as success with the short count, as some
// file systems do.
void SetWriteLimit(const char *directory, DWORD limit, bool reportFailure);

// The path LoadLibraryA loaded the module by; empty once it is unloaded.
std::string ModuleFileName(HMODULE module);

// WaitForSingleObject calls so far in this process.
unsigned WaitCalls();

}  // namespace platform

#endif
