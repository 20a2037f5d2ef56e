// SPDX-License-Identifier: BSD-3-Clause
// The Linux drives: physical drive n is the n-th SCSI generic node that may
// be a reader (see sg_nodes.h), opened read-write, and a pass-through
// request is carried by SG_IO field by field. The node list is read afresh
// at each open, so a reader plugged in again is found by the next CT_open.
#ifndef TALVEN_PLATFORM_LINUX_SG_DRIVES_H
#define TALVEN_PLATFORM_LINUX_SG_DRIVES_H

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drive_provider.h"
#include "platform/linux/sg_nodes.h"

namespace platform::linux_sg {

struct SgOptions {
    // The default constructor takes these from $TALVEN_SYSFS_ROOT and
    // $TALVEN_DEV_DIR when set.
    std::string sysfsRoot = "/sys";
    std::string deviceDirectory = "/dev";
    // When set ("sgN"), that node alone is drive 0, if it may be a reader.
    std::string onlyNode;
    // When set, a line per open (node, drive, result) is appended to this
    // file, and a line for a node given up after a lost completion; no
    // command or data is ever written. Default: $TALVEN_SG_TRACE.
    std::string tracePath;
};

// The options of the default constructor.
SgOptions DefaultSgOptions();

// A node that is there but did not open.
struct OpenFailure {
    std::string devicePath;
    int error;           // errno
    unsigned major = 0;  // the node's device number, from sysfs
    unsigned minor = 0;
};

class SgDriveProvider final : public DriveProvider {
public:
    SgDriveProvider();
    explicit SgDriveProvider(SgOptions options);
    ~SgDriveProvider() override;
    SgDriveProvider(const SgDriveProvider &) = delete;
    SgDriveProvider &operator=(const SgDriveProvider &) = delete;

    int Open(unsigned drive) override;
    int Open(unsigned drive, uint32_t *error) override;
    bool Execute(int openId, ScsiExchange &exchange) override;
    void Close(int openId) override;
    // From sysfs alone: the candidate nodes' names, device numbers and
    // device paths.
    bool Fingerprint(uint64_t *value) override;

    // The nodes that drives 0, 1, ... are now.
    std::vector<SgNode> Drives() const;
    // Opens that failed since the provider was made, each node once.
    std::vector<OpenFailure> Failures() const;

private:
    void Trace(const std::string &line) const;

    SgOptions options_;
    mutable std::mutex lock_;
    struct OpenNode {
        int fd;
        bool abandoned;  // a command's completion was lost on it
    };
    std::map<int, OpenNode> open_;  // by open id
    int next_ = 1;
    std::vector<OpenFailure> failures_;
};

}  // namespace platform::linux_sg

#endif
