// SPDX-License-Identifier: BSD-3-Clause
#include "tools/system_drives.h"

#include <errno.h>

#include <cstring>

#include "platform/posix/control.h"
#if defined(__linux__)
#  include "platform/linux/sg_drives.h"
#endif

namespace tool {

#if defined(__linux__)

struct SystemDrives::State {
    platform::linux_sg::SgDriveProvider provider;
};

namespace {
platform::linux_sg::SgDriveProvider *g_active = nullptr;
}

SystemDrives::SystemDrives(bool active)
{
    if (!active)
        return;
    state_ = std::make_unique<State>();
    platform::SetDriveProvider(&state_->provider);
    g_active = &state_->provider;
}

SystemDrives::~SystemDrives()
{
    if (state_ == nullptr)
        return;
    platform::SetDriveProvider(nullptr);
    g_active = nullptr;
}

std::string SystemDriveNode(int drive)
{
    if (g_active == nullptr || drive < 0)
        return std::string();
    const auto drives = g_active->Drives();
    return static_cast<size_t>(drive) < drives.size() ? drives[static_cast<size_t>(drive)].devicePath : std::string();
}

std::string SystemDrivesAccessProblem()
{
    if (g_active == nullptr)
        return std::string();
    std::string nodes;
    for (const auto &failure : g_active->Failures()) {
        if (failure.error != EACCES && failure.error != EPERM)
            continue;
        nodes += (nodes.empty() ? "" : ", ") + failure.devicePath;
    }
    if (nodes.empty())
        return std::string();
    return "cannot open " + nodes + ": " + std::strerror(EACCES) +
        ". Install the udev rule 70-talven.rules (with its talven-probe), which gives readers to the "
        "logged-in user and the group plugdev, and replug the reader; or add your user to the group that "
        "owns the node (ls -l " +
        nodes.substr(0, nodes.find(',')) + ")";
}

#else

struct SystemDrives::State {};
SystemDrives::SystemDrives(bool) {}
SystemDrives::~SystemDrives() = default;
std::string SystemDriveNode(int) { return std::string(); }
std::string SystemDrivesAccessProblem() { return std::string(); }

#endif

}  // namespace tool
