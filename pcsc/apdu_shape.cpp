// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/apdu_shape.h"

#include <string.h>

#include "api/status_words.h"

namespace pcsc {
namespace {

constexpr size_t kP3 = 4;         // Le (case 2S) or Lc (cases 3S, 4S)
constexpr uint8_t kLe256 = 0x00;  // short Le 00 asks for 256 bytes
constexpr uint8_t kLeTunnelMost = 0xFF;

}  // namespace

ApduCase ClassifyApdu(const uint8_t *apdu, size_t length)
{
    if (apdu == nullptr || length < kApduHeaderLength)
        return ApduCase::Refused;
    if (length == kApduHeaderLength)
        return ApduCase::Case1;
    if (length == kP3 + 1)
        return ApduCase::Case2Short;
    const size_t lc = apdu[kP3];
    if (lc == 0)
        return ApduCase::Refused;  // byte 4 = 00 with more bytes: extended length
    if (length == kP3 + 1 + lc)
        return ApduCase::Case3Short;
    if (length == kP3 + 1 + lc + 1)
        return ApduCase::Case4Short;
    return ApduCase::Refused;
}

const char *RefusalReason(const uint8_t *apdu, size_t length)
{
    if (apdu == nullptr || length < kApduHeaderLength)
        return "shorter than the 4 bytes of a command header";
    if (length > kP3 + 1 && apdu[kP3] == 0)
        return "extended length (byte 5 is 00) is not carried: short APDUs only";
    if (length > kMaxShortApduLength)
        return "longer than a short APDU (at most 261 bytes)";
    return "its length disagrees with its Lc";
}

bool ShapeCommand(const uint8_t *apdu, size_t length, ShapedCommand *out)
{
    const ApduCase c = ClassifyApdu(apdu, length);
    if (c == ApduCase::Refused || out == nullptr)
        return false;
    memcpy(out->Bytes, apdu, length);  // a short APDU fits: classified above
    out->Length = length;
    if ((c == ApduCase::Case2Short || c == ApduCase::Case4Short) && out->Bytes[length - 1] == kLe256)
        out->Bytes[length - 1] = kLeTunnelMost;
    return true;
}

bool BuildResponse(const uint8_t *data, size_t dataLength, uint16_t statusWord, uint8_t *out, size_t capacity,
                   size_t *written)
{
    *written = 0;
    if (dataLength > kMaxTunnelResponse || (dataLength > 0 && data == nullptr) || out == nullptr ||
        capacity < dataLength + 2)
        return false;
    // With data the tunnel reports no status word of the card's: 90 00.
    const uint16_t sw = dataLength > 0 ? static_cast<uint16_t>(kSwSuccess) : statusWord;
    if (dataLength > 0)
        memcpy(out, data, dataLength);
    out[dataLength] = static_cast<uint8_t>(sw >> 8);
    out[dataLength + 1] = static_cast<uint8_t>(sw);
    *written = dataLength + 2;
    return true;
}

}  // namespace pcsc
