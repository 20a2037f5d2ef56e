// SPDX-License-Identifier: BSD-3-Clause
// The wire frames of USB mass-storage bulk-only transport: the command block
// wrapper the host sends on bulk-out and the command status wrapper the
// device answers with on bulk-in (little-endian, packed).
#ifndef TALVEN_GADGET_BOT_WIRE_H
#define TALVEN_GADGET_BOT_WIRE_H

#include <cstddef>
#include <cstdint>

namespace gadget {

constexpr uint32_t kCbwSignature = 0x43425355;  // "USBC"
constexpr uint32_t kCswSignature = 0x53425355;  // "USBS"
constexpr uint8_t kCbwFlagIn = 0x80;            // bmCBWFlags bit 7: data to the host
constexpr uint8_t kMaxCbLength = 16;

#pragma pack(push, 1)
struct Cbw {
    uint32_t signature;
    uint32_t tag;
    uint32_t dataTransferLength;
    uint8_t flags;
    uint8_t lun;       // bits 0..3; the rest reserved
    uint8_t cbLength;  // bits 0..4; the rest reserved
    uint8_t cb[16];
};

struct Csw {
    uint32_t signature;
    uint32_t tag;
    uint32_t dataResidue;
    uint8_t status;
};
#pragma pack(pop)

// The fields are read and written in place: this side runs little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wrappers are little-endian");
static_assert(sizeof(Cbw) == 31, "CBW is 31 bytes");
static_assert(offsetof(Cbw, tag) == 4 && offsetof(Cbw, dataTransferLength) == 8, "CBW layout");
static_assert(offsetof(Cbw, flags) == 12 && offsetof(Cbw, lun) == 13, "CBW layout");
static_assert(offsetof(Cbw, cbLength) == 14 && offsetof(Cbw, cb) == 15, "CBW layout");
static_assert(sizeof(Csw) == 13, "CSW is 13 bytes");
static_assert(offsetof(Csw, dataResidue) == 8 && offsetof(Csw, status) == 12, "CSW layout");

enum CswStatus : uint8_t {
    kCswPassed = 0,
    kCswFailed = 1,
    kCswPhaseError = 2,
};

// How a received transfer stands as a CBW.
enum class CbwCheck {
    Valid,          // valid and meaningful
    Invalid,        // wrong size or signature
    NotMeaningful,  // reserved bits set, a LUN we lack, or a CB length outside 1..16
};

// Checks bytes[0..length) as a CBW for a device with LUNs 0..maxLun and
// copies it into *cbw when it is valid (meaningful or not).
CbwCheck ParseCbw(const uint8_t *bytes, size_t length, uint8_t maxLun, Cbw *cbw);

}  // namespace gadget

#endif
