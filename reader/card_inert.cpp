// SPDX-License-Identifier: BSD-3-Clause
// Two entry points kept for callers of other card readers. Neither asks
// anything of the reader: presence is always reported, and the tunnel has
// no node address to set.
#include "api/talven_export.h"
#include "reader/tunnel_commands.h"

TALVEN_EXPORT int TALVEN_CALL ICC_present(int /*slot*/) { return kSwSuccess; }

TALVEN_EXPORT void TALVEN_CALL ICC_set_NAD(int /*slot*/, int /*nodeAddress*/) {}
