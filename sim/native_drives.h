// SPDX-License-Identifier: BSD-3-Clause
// Installs a World's devices as the native platform's physical drives.
#ifndef TALVEN_SIM_NATIVE_DRIVES_H
#define TALVEN_SIM_NATIVE_DRIVES_H

#include "platform/posix/control.h"
#include "sim/drive_server.h"

namespace sim {

// For the lifetime of this object.
class ScopedDrives {
public:
    explicit ScopedDrives(World &world) : drives_(world) { platform::SetDriveProvider(&drives_); }
    ~ScopedDrives() { platform::SetDriveProvider(nullptr); }
    ScopedDrives(const ScopedDrives &) = delete;
    ScopedDrives &operator=(const ScopedDrives &) = delete;
    DriveServer &Drives() { return drives_; }

private:
    DriveServer drives_;
};

}  // namespace sim

#endif
