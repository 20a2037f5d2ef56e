// SPDX-License-Identifier: BSD-3-Clause
#include "platform/linux/sg_drives.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/sg_errors.h"
#include "platform/linux/sg_io.h"
#include "platform/win32.h"

namespace platform::linux_sg {

SgOptions DefaultSgOptions()
{
    SgOptions options;
    const char *trace = std::getenv("TALVEN_SG_TRACE");
    if (trace != nullptr)
        options.tracePath = trace;
    // Tests point these at a tree of their own, so that nothing of the
    // machine is reached.
    const char *sysfs = std::getenv("TALVEN_SYSFS_ROOT");
    if (sysfs != nullptr && *sysfs != '\0')
        options.sysfsRoot = sysfs;
    const char *dev = std::getenv("TALVEN_DEV_DIR");
    if (dev != nullptr && *dev != '\0')
        options.deviceDirectory = dev;
    return options;
}

SgDriveProvider::SgDriveProvider() : options_(DefaultSgOptions()) {}

SgDriveProvider::SgDriveProvider(SgOptions options) : options_(std::move(options)) {}

SgDriveProvider::~SgDriveProvider()
{
    for (const auto &entry : open_)
        close(entry.second.fd);
}

std::vector<SgNode> SgDriveProvider::Drives() const
{
    if (options_.onlyNode.empty())
        return ReaderCandidates(options_.sysfsRoot, options_.deviceDirectory);
    std::vector<SgNode> drives;
    for (const SgNode &node : ScanSgNodes(options_.sysfsRoot, options_.deviceDirectory)) {
        if (node.name == options_.onlyNode && IsReaderCandidate(node))
            drives.push_back(node);
    }
    return drives;
}

int SgDriveProvider::Open(unsigned drive)
{
    uint32_t ignored = 0;
    return Open(drive, &ignored);
}

int SgDriveProvider::Open(unsigned drive, uint32_t *error)
{
    const std::vector<SgNode> drives = Drives();
    if (drive >= drives.size()) {
        *error = ERROR_FILE_NOT_FOUND;
        return -1;
    }
    const SgNode &node = drives[drive];
    const int fd = open(node.devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        *error = Win32ErrorOf(FailureOfErrno(openError));
        Trace("open " + node.devicePath + " drive " + std::to_string(drive) + ": " + std::strerror(openError));
        std::lock_guard<std::mutex> guard(lock_);
        bool known = false;
        for (OpenFailure &f : failures_) {
            if (f.devicePath == node.devicePath) {
                f.error = openError;
                known = true;
            }
        }
        if (!known)
            failures_.push_back(OpenFailure{node.devicePath, openError, node.major, node.minor});
        return -1;
    }
    // The node must still be the device sysfs named: a node replaced between
    // the scan and the open is not sent anything.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != node.major ||
        minor(st.st_rdev) != node.minor) {
        close(fd);
        *error = ERROR_FILE_NOT_FOUND;
        Trace("open " + node.devicePath + " drive " + std::to_string(drive) + ": not the device sysfs names");
        return -1;
    }
    if (!PrepareSgNode(fd)) {
        const int prepareError = errno;
        close(fd);
        *error = Win32ErrorOf(FailureOfErrno(prepareError));
        Trace("open " + node.devicePath + " drive " + std::to_string(drive) + ": " + std::strerror(prepareError));
        return -1;
    }
    Trace("open " + node.devicePath + " drive " + std::to_string(drive) + ": ok");
    std::lock_guard<std::mutex> guard(lock_);
    const int id = next_++;
    open_[id] = OpenNode{fd, false};
    return id;
}

bool SgDriveProvider::Execute(int openId, ScsiExchange &exchange)
{
    int fd = -1;
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = open_.find(openId);
        if (it != open_.end()) {
            fd = it->second.fd;
            abandoned = it->second.abandoned;
        }
    }
    if (fd < 0) {
        exchange.error = ERROR_INVALID_HANDLE;
        return false;
    }
    // A node that still holds a command whose completion never came is
    // sent nothing more: the reader is opened again instead.
    if (abandoned) {
        exchange.error = Win32ErrorOf(SgFailure::NotSent);
        return false;
    }
    // The platform keeps the handle (and so this descriptor) alive until
    // the call returns.
    const SgFailure failure = ExecuteSg(fd, exchange);
    if (failure == SgFailure::None)
        return true;
    if (failure == SgFailure::CompletionLost) {
        Trace("exchange on open " + std::to_string(openId) + ": completion lost, node abandoned");
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = open_.find(openId);
        if (it != open_.end())
            it->second.abandoned = true;
    }
    exchange.error = Win32ErrorOf(failure);
    return false;
}

void SgDriveProvider::Close(int openId)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = open_.find(openId);
    if (it == open_.end())
        return;
    close(it->second.fd);
    open_.erase(it);
}

bool SgDriveProvider::Fingerprint(uint64_t *value)
{
    uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    auto mix = [&hash](const std::string &text) {
        for (const unsigned char c : text)
            hash = (hash ^ c) * 0x100000001b3ull;
        hash = (hash ^ 0xFF) * 0x100000001b3ull;
    };
    for (const SgNode &node : Drives()) {
        mix(node.name);
        mix(std::to_string(node.major) + ":" + std::to_string(node.minor));
        mix(node.scsiDevice);
    }
    *value = hash;
    return true;
}

std::vector<OpenFailure> SgDriveProvider::Failures() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return failures_;
}

void SgDriveProvider::Trace(const std::string &line) const
{
    if (options_.tracePath.empty())
        return;
    FILE *f = std::fopen(options_.tracePath.c_str(), "ae");
    if (f == nullptr)
        return;
    std::fprintf(f, "%d %s\n", static_cast<int>(getpid()), line.c_str());
    std::fclose(f);
}

}  // namespace platform::linux_sg
