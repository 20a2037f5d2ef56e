// SPDX-License-Identifier: BSD-3-Clause
#include "platform/linux/sg_errors.h"

#include "platform/win32.h"

namespace platform::linux_sg {

uint32_t Win32ErrorOf(SgFailure failure)
{
    switch (failure) {
    case SgFailure::None: return ERROR_SUCCESS;
    case SgFailure::TimedOut: return ERROR_SEM_TIMEOUT;
    case SgFailure::DeviceGone: return ERROR_DEVICE_NOT_CONNECTED;
    case SgFailure::AccessDenied: return ERROR_ACCESS_DENIED;
    case SgFailure::Missing: return ERROR_FILE_NOT_FOUND;
    case SgFailure::Busy: return ERROR_BUSY;
    case SgFailure::BadRequest: return ERROR_INVALID_PARAMETER;
    case SgFailure::OutOfMemory: return ERROR_NOT_ENOUGH_MEMORY;
    case SgFailure::NotSent:
    case SgFailure::DeviceFailed:
    case SgFailure::CompletionLost: return ERROR_IO_DEVICE;
    case SgFailure::Other: return ERROR_GEN_FAILURE;
    }
    return ERROR_GEN_FAILURE;
}

}  // namespace platform::linux_sg
