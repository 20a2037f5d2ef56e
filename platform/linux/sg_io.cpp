// SPDX-License-Identifier: BSD-3-Clause
#include "platform/linux/sg_io.h"

#include <errno.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform::linux_sg {
namespace {

// Host adapter and mid-layer codes of the request header (scsi/scsi.h's
// DID_* and DRIVER_*, which the UAPI headers do not all carry).
constexpr uint16_t kDidOk = 0x00;
constexpr uint16_t kDidNoConnect = 0x01;
constexpr uint16_t kDidTimeOut = 0x03;
constexpr uint16_t kDidBadTarget = 0x04;
constexpr uint16_t kDidAbort = 0x05;
constexpr uint16_t kDriverTimeout = 0x06;
constexpr uint16_t kDriverSense = 0x08;

// A header time-out of 0 means "the default" to Windows; the sg driver would
// take it as no time-out at all.
constexpr uint32_t kDefaultTimeoutMs = 10000;
constexpr uint32_t kMaxTimeoutMs = 24u * 3600u * 1000u;

uint32_t TimeoutMs(uint32_t seconds)
{
    if (seconds == 0)
        return kDefaultTimeoutMs;
    return seconds >= kMaxTimeoutMs / 1000 ? kMaxTimeoutMs : seconds * 1000;
}

uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Each request carries its own number, so that its read fetches it and no
// other (a request abandoned earlier may still complete on the node).
std::atomic<int> g_nextPackId{1};

int NextPackId()
{
    int id = g_nextPackId.fetch_add(1, std::memory_order_relaxed);
    if (id <= 0) {
        // After a wrap: -1 would mean "any request" to the driver.
        g_nextPackId.store(2, std::memory_order_relaxed);
        id = 1;
    }
    return id;
}

// Waits for the request's completion and fetches it into h. Only this wait
// is resumed after a signal.
SgFailure AwaitCompletion(int fd, sg_io_hdr_t &h, uint64_t deadline, const SgCalls &calls)
{
    for (;;) {
        const uint64_t now = calls.nowMs();
        if (now >= deadline)
            return SgFailure::CompletionLost;
        const uint64_t left = deadline - now;
        pollfd p{fd, POLLIN, 0};
        const int ready = calls.poll(&p, 1, left > 60000 ? 60000 : static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return SgFailure::CompletionLost;
        }
        if (ready == 0)
            continue;
        if ((p.revents & POLLNVAL) != 0)
            return SgFailure::CompletionLost;
        // POLLIN says some request of the node is done, perhaps not ours;
        // the read tells (it names ours and does not wait).
        const ssize_t n = calls.read(fd, &h, sizeof h);
        if (n == static_cast<ssize_t>(sizeof h))
            return SgFailure::None;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if ((p.revents & (POLLERR | POLLHUP)) != 0)
                return SgFailure::DeviceGone;
            continue;
        }
        if (n < 0 && (errno == ENODEV || errno == ENXIO))
            return SgFailure::DeviceGone;
        return SgFailure::CompletionLost;
    }
}

}  // namespace

SgFailure FailureOfErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return SgFailure::AccessDenied;
    case ENOENT: return SgFailure::Missing;
    case ENODEV:
    case ENXIO: return SgFailure::DeviceGone;
    case EBUSY: return SgFailure::Busy;
    case ETIMEDOUT: return SgFailure::TimedOut;
    case ENOMEM: return SgFailure::OutOfMemory;
    case EINVAL:
    case EFAULT:
    case ENOTTY: return SgFailure::BadRequest;
    case EIO: return SgFailure::DeviceFailed;
    default: return SgFailure::Other;
    }
}

SgFailure FailureOfCompletion(const SgCompletion &done)
{
    const uint16_t driver = done.driverStatus & 0x0F;
    const bool timedOut = done.hostStatus == kDidTimeOut || driver == kDriverTimeout ||
        (done.hostStatus == kDidAbort && done.durationMs >= done.timeoutMs);
    if (timedOut)
        return SgFailure::TimedOut;
    if (done.hostStatus == kDidNoConnect || done.hostStatus == kDidBadTarget)
        return SgFailure::DeviceGone;
    if (done.hostStatus != kDidOk || (driver != 0 && driver != kDriverSense))
        return SgFailure::DeviceFailed;
    return SgFailure::None;
}

const SgCalls &SystemSgCalls()
{
    static const SgCalls calls{::write, ::poll, ::read, MonotonicMs};
    return calls;
}

bool PrepareSgNode(int fd)
{
    int one = 1;
    return ioctl(fd, SG_SET_FORCE_PACK_ID, &one) == 0;
}

SgFailure ExecuteSg(int fd, ScsiExchange &x, const SgCalls &calls)
{
    sg_io_hdr_t h;
    std::memset(&h, 0, sizeof h);
    h.interface_id = 'S';
    h.cmd_len = x.cdbLength;
    h.cmdp = const_cast<unsigned char *>(x.cdb);
    if (x.dataLength == 0 || x.data == nullptr)
        h.dxfer_direction = SG_DXFER_NONE;
    else
        h.dxfer_direction = x.direction == 1 ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    h.dxfer_len = h.dxfer_direction == SG_DXFER_NONE ? 0 : x.dataLength;
    h.dxferp = h.dxfer_direction == SG_DXFER_NONE ? nullptr : x.data;
    h.mx_sb_len = static_cast<unsigned char>(x.sense != nullptr ? (x.senseLength > 255 ? 255 : x.senseLength) : 0);
    h.sbp = h.mx_sb_len != 0 ? x.sense : nullptr;
    h.timeout = TimeoutMs(x.timeoutSeconds);
    h.pack_id = NextPackId();
    const unsigned int sent = h.dxfer_len;
    const unsigned char senseRoom = h.mx_sb_len;

    // The one submission. The node is non-blocking, so the write does not
    // sleep; when it fails, the command was not queued.
    const ssize_t written = calls.write(fd, &h, sizeof h);
    if (written != static_cast<ssize_t>(sizeof h))
        return written < 0 ? FailureOfErrno(errno) : SgFailure::NotSent;

    const uint64_t deadline = calls.nowMs() + h.timeout + kCompletionGraceMs;
    const SgFailure waited = AwaitCompletion(fd, h, deadline, calls);
    if (waited != SgFailure::None)
        return waited;
    const SgCompletion done{h.status, h.sb_len_wr, h.host_status, h.driver_status, h.resid, h.duration, h.timeout};
    const SgFailure failure = FailureOfCompletion(done);
    if (failure != SgFailure::None)
        return failure;
    x.scsiStatus = h.status;
    x.senseReturned = h.sb_len_wr <= senseRoom ? h.sb_len_wr : senseRoom;
    const uint32_t residue = h.resid > 0 ? static_cast<uint32_t>(h.resid) : 0;
    x.transferred = residue < sent ? sent - residue : 0;
    return SgFailure::None;
}

}  // namespace platform::linux_sg
