// SPDX-License-Identifier: BSD-3-Clause
// What the Windows call reports for a failure of a SCSI generic node: the
// one place where the node's failures become Win32 error codes.
#ifndef TALVEN_PLATFORM_LINUX_SG_ERRORS_H
#define TALVEN_PLATFORM_LINUX_SG_ERRORS_H

#include <stdint.h>

#include "platform/linux/sg_io.h"

namespace platform::linux_sg {

// 0 for None. The pass-through back end reads ERROR_ACCESS_DENIED as "the
// system refused", ERROR_DEVICE_NOT_CONNECTED and ERROR_FILE_NOT_FOUND as
// "gone", ERROR_SEM_TIMEOUT as "timed out", anything else as a transport
// failure (see drive_provider.h).
uint32_t Win32ErrorOf(SgFailure failure);

}  // namespace platform::linux_sg

#endif
