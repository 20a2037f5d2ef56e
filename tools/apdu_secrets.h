// SPDX-License-Identifier: BSD-3-Clause
// Command APDUs whose data field is a secret: VERIFY, CHANGE REFERENCE DATA
// and RESET RETRY COUNTER (ISO/IEC 7816-4, INS 20/21, 24/25, 2C/2D) carry
// PINs and reset codes. Traces and logs show that field as "**" per byte,
// unless the user asks for it with --show-secrets.
#ifndef TALVEN_TOOLS_APDU_SECRETS_H
#define TALVEN_TOOLS_APDU_SECRETS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool {

// The APDU as HexSpaced prints it, the data field of those commands masked
// unless showSecrets. Where the length byte promises more than the APDU
// holds, everything after the header is masked.
std::string ApduTraceText(const uint8_t *apdu, size_t n, bool showSecrets);

}  // namespace tool

#endif
