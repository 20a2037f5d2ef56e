// SPDX-License-Identifier: BSD-3-Clause
// The native program's real drives (without --simulate): the Linux SCSI
// generic nodes of USB readers. Also what the program says when a reader's
// node is there but cannot be opened.
#ifndef TALVEN_TOOLS_SYSTEM_DRIVES_H
#define TALVEN_TOOLS_SYSTEM_DRIVES_H

#include <memory>
#include <string>

namespace tool {

class SystemDrives {
public:
    // Installs the system's drives as the library's when active.
    explicit SystemDrives(bool active);
    ~SystemDrives();
    SystemDrives(const SystemDrives &) = delete;
    SystemDrives &operator=(const SystemDrives &) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The device node of the pass-through drive n now; empty when there are no
// system drives or no such drive.
std::string SystemDriveNode(int drive);

// When some node could not be opened for lack of permission: the readers'
// nodes among them (those udev's rule marked), or that no reader node could
// be opened, and how to fix it; otherwise empty. With readersFound (other
// readers opened), only denied readers are worth a word.
std::string SystemDrivesAccessProblem(bool readersFound);

}  // namespace tool

#endif
