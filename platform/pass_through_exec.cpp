// SPDX-License-Identifier: BSD-3-Clause
#include <cstring>

#include "platform/drive_provider.h"
#include "platform/scsi_pass_through.h"
#include "platform/win32.h"

namespace platform {

template <typename Header>
bool ExecutePassThroughAs(DriveProvider &provider, int openId, uint8_t *buffer, uint32_t inSize, uint32_t outSize,
                          uint32_t *returned, uint32_t *error)
{
    *returned = 0;
    Header header;
    if (buffer == nullptr || inSize < sizeof header) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    std::memcpy(&header, buffer, sizeof header);
    const uint64_t dataEnd = uint64_t{header.DataBufferOffset} + header.DataTransferLength;
    const uint64_t senseEnd = uint64_t{header.SenseInfoOffset} + header.SenseInfoLength;
    if (header.Length != sizeof header || header.CdbLength == 0 || header.CdbLength > sizeof header.Cdb ||
        (header.DataTransferLength != 0 && (header.DataBufferOffset < sizeof header || dataEnd > inSize)) ||
        (header.SenseInfoLength != 0 && (header.SenseInfoOffset < sizeof header || senseEnd > inSize))) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // The driver writes back the header and, for data in, the data area:
    // both must fit the output size.
    const uint64_t outNeeded = header.DataIn == kScsiIoctlDataIn ? dataEnd : sizeof header;
    if (outSize < sizeof header || (header.DataTransferLength != 0 && outNeeded > outSize)) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    ScsiExchange x;
    x.cdb = buffer + offsetof(Header, Cdb);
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
        *error = x.error != 0 ? x.error : ERROR_IO_DEVICE;
        return false;
    }
    header.ScsiStatus = x.scsiStatus;
    if (x.senseReturned >= 0 && static_cast<uint32_t>(x.senseReturned) < header.SenseInfoLength)
        header.SenseInfoLength = static_cast<uint8_t>(x.senseReturned);
    if (x.transferred < header.DataTransferLength)
        header.DataTransferLength = x.transferred;
    std::memcpy(buffer, &header, sizeof header);
    *returned = header.DataIn == kScsiIoctlDataIn
        ? static_cast<uint32_t>(header.DataBufferOffset + header.DataTransferLength)
        : static_cast<uint32_t>(sizeof header);
    return true;
}

template bool ExecutePassThroughAs<ScsiPassThrough32>(DriveProvider &, int, uint8_t *, uint32_t, uint32_t, uint32_t *,
                                                      uint32_t *);
template bool ExecutePassThroughAs<ScsiPassThrough64>(DriveProvider &, int, uint8_t *, uint32_t, uint32_t, uint32_t *,
                                                      uint32_t *);

bool ExecutePassThrough(DriveProvider &provider, int openId, uint8_t *buffer, uint32_t inSize, uint32_t outSize,
                        uint32_t *returned, uint32_t *error)
{
    return ExecutePassThroughAs<ScsiPassThrough>(provider, openId, buffer, inSize, outSize, returned, error);
}

}  // namespace platform
