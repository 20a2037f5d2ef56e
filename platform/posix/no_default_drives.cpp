// SPDX-License-Identifier: BSD-3-Clause
// Systems without a drive provider of their own: no drives by default.
#include "platform/posix/drives.h"

namespace platform::detail {

DriveProvider *DefaultDriveProvider() { return nullptr; }

}  // namespace platform::detail
