// SPDX-License-Identifier: BSD-3-Clause
// Which SCSI generic nodes may be readers, read from sysfs alone (no device
// is opened): nodes whose SCSI device hangs below a USB interface and whose
// INQUIRY peripheral type, as the kernel recorded it at the scan, is 0
// (direct access). Disks on any other bus (SATA, NVMe, virtio, scsi_debug)
// never qualify, so they never receive the vendor commands.
#ifndef TALVEN_PLATFORM_LINUX_SG_NODES_H
#define TALVEN_PLATFORM_LINUX_SG_NODES_H

#include <string>
#include <vector>

namespace platform::linux_sg {

struct SgNode {
    unsigned number = 0;     // N of sgN
    std::string name;        // "sgN"
    std::string devicePath;  // the node under the device directory, e.g. /dev/sgN
    std::string scsiDevice;  // its SCSI device in sysfs (a new plug-in is a new path)
    unsigned major = 0;      // the node's device number, from sysfs
    unsigned minor = 0;
    bool usb = false;         // its SCSI device is below a USB interface
    int peripheralType = -1;  // INQUIRY peripheral device type; -1 when unknown
    std::string vendor;       // INQUIRY texts as sysfs gives them, trimmed
    std::string model;
};

// Every SCSI generic node sysfs knows, by sg number.
std::vector<SgNode> ScanSgNodes(const std::string &sysfsRoot, const std::string &deviceDirectory);

bool IsReaderCandidate(const SgNode &node);

// Whether udev's rule marked the device a reader: its entry in udev's
// database ($TALVEN_UDEV_DATA, else /run/udev/data) carries TALVEN_READER=1.
bool UdevMarksReader(unsigned major, unsigned minor);

// The nodes that may be readers, by sg number: drive n is the n-th of them.
std::vector<SgNode> ReaderCandidates(const std::string &sysfsRoot, const std::string &deviceDirectory);

}  // namespace platform::linux_sg

#endif
