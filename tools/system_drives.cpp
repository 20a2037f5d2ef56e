// SPDX-License-Identifier: BSD-3-Clause
#include "tools/system_drives.h"

#include <errno.h>

#include <cstring>

#include "reader/reader_system.h"

namespace tool {

struct SystemDrives::State {};

SystemDrives::SystemDrives(bool active)
{
    if (active && ReaderUseSystemDrives())
        state_ = std::make_unique<State>();
}

SystemDrives::~SystemDrives()
{
    if (state_ != nullptr)
        ReaderUseNoDrives();
}

std::string SystemDriveNode(int drive) { return ReaderDriveNode(drive); }

std::string SystemDrivesAccessProblem()
{
    const std::string nodes = ReaderDeniedNodes();
    if (nodes.empty())
        return std::string();
    return "cannot open " + nodes + ": " + std::strerror(EACCES) +
        ". Install the udev rule 70-talven.rules (with its talven-probe), which gives readers to the "
        "logged-in user and the group plugdev, and replug the reader; or add your user to the group that "
        "owns the node (ls -l " +
        nodes.substr(0, nodes.find(',')) + ")";
}

}  // namespace tool
