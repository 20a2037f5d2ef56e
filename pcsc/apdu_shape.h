// SPDX-License-Identifier: BSD-3-Clause
// What the driver sends for a PC/SC command APDU, and how the reader's
// answer becomes the response a PC/SC caller expects (response data, then
// SW1 SW2).
//
// The card tunnel counts response bytes in one byte (at most 255) and, when
// response data came back, reports no status word of the card's own. So:
// - only short APDUs (ISO/IEC 7816-3 cases 1, 2S, 3S, 4S) are taken; an
//   extended or malformed one, or one of fewer than 4 bytes, is refused;
// - an Le of 00 (256 bytes) is sent as FF, the most the tunnel carries, so
//   the card itself answers for 255 (a file read returns 255 bytes and the
//   caller reads on) instead of the tunnel cutting a 256-byte answer short;
// - response data is followed by 90 00; an answer without data is the
//   card's own SW1 SW2.
#ifndef TALVEN_PCSC_APDU_SHAPE_H
#define TALVEN_PCSC_APDU_SHAPE_H

#include <stddef.h>
#include <stdint.h>

namespace pcsc {

constexpr size_t kApduHeaderLength = 4;  // CLA INS P1 P2
constexpr size_t kMaxShortApduLength = 4 + 1 + 255 + 1;
constexpr size_t kMaxTunnelResponse = 255;
constexpr size_t kMaxResponseLength = kMaxTunnelResponse + 2;  // data, SW1 SW2

enum class ApduCase { Case1, Case2Short, Case3Short, Case4Short, Refused };

// The case of a command APDU by its length and its byte 4.
ApduCase ClassifyApdu(const uint8_t *apdu, size_t length);

struct ShapedCommand {
    uint8_t Bytes[kMaxShortApduLength];
    size_t Length;
};

// Why a command is refused, for the log: too short, extended length (not
// carried), longer than a short APDU, or a length that disagrees with Lc.
const char *RefusalReason(const uint8_t *apdu, size_t length);

// The command as the driver sends it; false for a refused one.
bool ShapeCommand(const uint8_t *apdu, size_t length, ShapedCommand *out);

// The PC/SC response for an answer: data (at most 255 bytes) and 90 00 when
// there is data, else the status word. False, with *written 0, when the
// caller's buffer is too small or the data is longer than the tunnel carries.
bool BuildResponse(const uint8_t *data, size_t dataLength, uint16_t statusWord, uint8_t *out, size_t capacity,
                   size_t *written);

}  // namespace pcsc

#endif
