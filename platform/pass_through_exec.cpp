// SPDX-License-Identifier: BSD-3-Clause
#include <cstring>

#include "platform/drive_provider.h"
#include "platform/scsi_pass_through.h"

namespace platform {

namespace {
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorIoDevice = 1117;
} // namespace

bool ExecutePassThrough(DriveProvider &provider, int openId, uint8_t *buffer, uint32_t inSize, uint32_t outSize,
                        uint32_t *returned, uint32_t *error)
{
    *returned = 0;
    ScsiPassThrough32 header;
    if (buffer == nullptr || inSize < sizeof header) {
        *error = kErrorInvalidParameter;
        return false;
    }
    std::memcpy(&header, buffer, sizeof header);
    const uint64_t dataEnd = uint64_t{header.DataBufferOffset} + header.DataTransferLength;
    const uint64_t senseEnd = uint64_t{header.SenseInfoOffset} + header.SenseInfoLength;
    if (header.Length != sizeof header || header.CdbLength == 0 || header.CdbLength > sizeof header.Cdb ||
        (header.DataTransferLength != 0 && (header.DataBufferOffset < sizeof header || dataEnd > inSize)) ||
        (header.SenseInfoLength != 0 && (header.SenseInfoOffset < sizeof header || senseEnd > inSize))) {
        *error = kErrorInvalidParameter;
        return false;
    }
    // The driver writes back the header and, for data in, the data area:
    // both must fit the output size.
    const uint64_t outNeeded = header.DataIn == kScsiIoctlDataIn ? dataEnd : sizeof header;
    if (outSize < sizeof header || (header.DataTransferLength != 0 && outNeeded > outSize)) {
        *error = kErrorInvalidParameter;
        return false;
    }
    ScsiExchange x;
    x.cdb = buffer + offsetof(ScsiPassThrough32, Cdb);
    x.cdbLength = header.CdbLength;
    x.direction = header.DataIn == kScsiIoctlDataIn ? 1 : 0;
    x.data = header.DataTransferLength != 0 ? buffer + header.DataBufferOffset : nullptr;
    x.dataLength = header.DataTransferLength;
    x.sense = header.SenseInfoLength != 0 ? buffer + header.SenseInfoOffset : nullptr;
    x.senseLength = header.SenseInfoLength;
    x.timeoutSeconds = header.TimeOutValue;
    x.request = buffer;
    x.requestSize = inSize;
    x.replySize = outSize;
    if (!provider.Execute(openId, x)) {
        *error = x.error != 0 ? x.error : kErrorIoDevice;
        return false;
    }
    header.ScsiStatus = x.scsiStatus;
    if (x.senseReturned >= 0 && static_cast<uint32_t>(x.senseReturned) < header.SenseInfoLength)
        header.SenseInfoLength = static_cast<uint8_t>(x.senseReturned);
    if (x.transferred < header.DataTransferLength)
        header.DataTransferLength = x.transferred;
    std::memcpy(buffer, &header, sizeof header);
    *returned = header.DataIn == kScsiIoctlDataIn ? header.DataBufferOffset + header.DataTransferLength
                                                  : static_cast<uint32_t>(sizeof header);
    return true;
}

} // namespace platform
