// SPDX-License-Identifier: BSD-3-Clause
#include "platform/linux/sg_io.h"

#include <errno.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cstring>

namespace platform::linux_sg {
namespace {

// Host adapter and mid-layer codes of the SG_IO header (scsi/scsi.h's DID_*
// and DRIVER_*, which the UAPI headers do not all carry).
constexpr uint16_t kDidOk = 0x00;
constexpr uint16_t kDidNoConnect = 0x01;
constexpr uint16_t kDidTimeOut = 0x03;
constexpr uint16_t kDidBadTarget = 0x04;
constexpr uint16_t kDidAbort = 0x05;
constexpr uint16_t kDriverTimeout = 0x06;
constexpr uint16_t kDriverSense = 0x08;

// A header time-out of 0 means "the default" to Windows; SG_IO would take it
// as no time-out at all.
constexpr uint32_t kDefaultTimeoutMs = 10000;
constexpr uint32_t kMaxTimeoutMs = 24u * 3600u * 1000u;

uint32_t TimeoutMs(uint32_t seconds)
{
    if (seconds == 0)
        return kDefaultTimeoutMs;
    return seconds >= kMaxTimeoutMs / 1000 ? kMaxTimeoutMs : seconds * 1000;
}

}  // namespace

uint32_t Win32ErrorFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return 5;   // ERROR_ACCESS_DENIED
    case ENOENT: return 2;  // ERROR_FILE_NOT_FOUND
    case ENODEV:
    case ENXIO: return kErrorDeviceNotConnected;
    case EBUSY: return 170;  // ERROR_BUSY
    case ETIMEDOUT: return kErrorSemTimeout;
    case ENOMEM: return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case EINVAL:
    case EFAULT:
    case ENOTTY: return 87;  // ERROR_INVALID_PARAMETER
    case EIO: return kErrorIoDevice;
    default: return kErrorGenFailure;
    }
}

uint32_t ErrorOfCompletion(const SgCompletion &done)
{
    const uint16_t driver = done.driverStatus & 0x0F;
    const bool timedOut = done.hostStatus == kDidTimeOut || driver == kDriverTimeout ||
        (done.hostStatus == kDidAbort && done.durationMs >= done.timeoutMs);
    if (timedOut)
        return kErrorSemTimeout;
    if (done.hostStatus == kDidNoConnect || done.hostStatus == kDidBadTarget)
        return kErrorDeviceNotConnected;
    if (done.hostStatus != kDidOk || (driver != 0 && driver != kDriverSense))
        return kErrorIoDevice;
    return 0;
}

bool ExecuteSgIo(int fd, ScsiExchange &x)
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

    int rc;
    do {
        rc = ioctl(fd, SG_IO, &h);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        x.error = Win32ErrorFromErrno(errno);
        return false;
    }
    const SgCompletion done{h.status, h.sb_len_wr, h.host_status, h.driver_status, h.resid, h.duration, h.timeout};
    const uint32_t error = ErrorOfCompletion(done);
    if (error != 0) {
        x.error = error;
        return false;
    }
    x.scsiStatus = h.status;
    x.senseReturned = h.sb_len_wr <= h.mx_sb_len ? h.sb_len_wr : h.mx_sb_len;
    const uint32_t residue = h.resid > 0 ? static_cast<uint32_t>(h.resid) : 0;
    x.transferred = residue < h.dxfer_len ? h.dxfer_len - residue : 0;
    return true;
}

}  // namespace platform::linux_sg
