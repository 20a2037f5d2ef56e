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

std::string SystemDrivesAccessProblem(bool readersFound)
{
    if (ReaderDeniedNodes().empty())
        return std::string();
    const std::string readers = ReaderDeniedReaderNodes();
    // Beside readers that opened, a node not known to be a reader is no news.
    if (readersFound && readers.empty())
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

}  // namespace tool
