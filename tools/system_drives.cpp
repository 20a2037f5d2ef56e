// SPDX-License-Identifier: BSD-3-Clause
#include "tools/system_drives.h"

#include <errno.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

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

namespace {

// Whether udev's rule said the node is a reader: its database entry for the
// device carries TALVEN_READER=1 (set with the group and the mode).
bool MarkedAsReader(const platform::linux_sg::OpenFailure &failure)
{
    const char *data = std::getenv("TALVEN_UDEV_DATA");
    const std::string path = std::string(data != nullptr && *data != '\0' ? data : "/run/udev/data") + "/c" +
        std::to_string(failure.major) + ":" + std::to_string(failure.minor);
    std::ifstream entry(path);
    std::string line;
    while (std::getline(entry, line)) {
        if (line == "E:TALVEN_READER=1")
            return true;
    }
    return false;
}

}  // namespace

std::string SystemDrivesAccessProblem()
{
    if (g_active == nullptr)
        return std::string();
    std::string readers;
    bool denied = false;
    for (const auto &failure : g_active->Failures()) {
        if (failure.error != EACCES && failure.error != EPERM)
            continue;
        denied = true;
        if (MarkedAsReader(failure))
            readers += (readers.empty() ? "" : ", ") + failure.devicePath;
    }
    if (!denied)
        return std::string();
    const std::string rule = "The udev rule 70-talven.rules gives each reader's node to the group plugdev "
                             "(mode 0660) and to the user logged in at the seat";
    if (!readers.empty())
        return "cannot open the reader's node " + readers + ": " + std::strerror(EACCES) + ". " + rule +
            ": add your user to the group plugdev (usermod -a -G plugdev USER, then log in again)";
    // Nodes the rule did not mark are not known to be readers: none is named.
    return "no reader node could be opened: permission denied, and udev has marked no node as a reader. " + rule +
        ": install it with its talven-probe and replug the reader";
}

#else

struct SystemDrives::State {};
SystemDrives::SystemDrives(bool) {}
SystemDrives::~SystemDrives() = default;
std::string SystemDriveNode(int) { return std::string(); }
std::string SystemDrivesAccessProblem() { return std::string(); }

#endif

}  // namespace tool
