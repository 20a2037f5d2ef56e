// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/bot_wire.h"

#include <cstring>

namespace gadget {

// Valid: 31 bytes with the signature. Meaningful: no reserved bit set
// (flags bits 0..6, the LUN byte's upper half, the CB length's upper three
// bits), a LUN the device has and a CB length of 1 to 16.
CbwCheck ParseCbw(const uint8_t *bytes, size_t length, uint8_t maxLun, Cbw *cbw)
{
    if (length != sizeof(Cbw))
        return CbwCheck::Invalid;
    std::memcpy(cbw, bytes, sizeof(Cbw));
    if (cbw->signature != kCbwSignature)
        return CbwCheck::Invalid;
    if ((cbw->flags & ~kCbwFlagIn) != 0 || (cbw->lun & 0xF0) != 0 || (cbw->cbLength & 0xE0) != 0)
        return CbwCheck::NotMeaningful;
    if (cbw->lun > maxLun || cbw->cbLength == 0 || cbw->cbLength > kMaxCbLength)
        return CbwCheck::NotMeaningful;
    return CbwCheck::Valid;
}

}  // namespace gadget
