// SPDX-License-Identifier: BSD-3-Clause
// READ BINARY and UPDATE BINARY on the card's current transparent file,
// carried as ordinary APDU exchanges.
#include <string.h>

#include "api/talven_export.h"
#include "reader/card_exchange.h"
#include "reader/slot_locks.h"

namespace {

// Command APDU header offsets.
constexpr size_t kCla = 0, kIns = 1, kP1 = 2, kP2 = 3, kP3 = 4;  // P3: Le or Lc
constexpr size_t kHeaderLength = 5;
constexpr int kMaxReadLength = 256;  // Le 0x00
constexpr int kMaxWriteLength = 255;

constexpr uint8_t kInsReadBinary = 0xB0;
constexpr uint8_t kInsUpdateBinary = 0xD6;

void PutHeader(uint8_t *apdu, uint8_t ins, int offset, int length)
{
    apdu[kCla] = 0x00;
    apdu[kIns] = ins;
    const uint32_t at = static_cast<uint32_t>(offset);
    apdu[kP1] = static_cast<uint8_t>(at >> 8);  // bits 8..15 of the offset
    apdu[kP2] = static_cast<uint8_t>(at);       // bits 0..7
    apdu[kP3] = static_cast<uint8_t>(length);   // low 8 bits: 256 becomes Le 0x00
}

}  // namespace

ExchangeResult CardReadFile(int slot, int offset, int length, uint8_t *buffer)
{
    // Le is one byte: a longer read would ask for its low 8 bits only.
    if (length < -1 || length > kMaxReadLength)
        return ExchangeResult{ExchangeEnd::Refused, 0, {}};
    // -1 asks for 255 bytes (Le 0xFF) and zeroes nothing; its buffer has the
    // room of any response buffer.
    ResponseBuffer response = CallerBuffer(buffer);
    if (buffer != nullptr && length >= 0) {
        response.Room = static_cast<size_t>(length) + 1;
        memset(buffer, 0, response.Room);
    }
    uint8_t apdu[kHeaderLength];
    PutHeader(apdu, kInsReadBinary, offset, length);
    // The count the exchange reports is not handed on.
    int responseLength = 0;
    return CardExchangeInto(slot, kHeaderLength, apdu, &responseLength, response);
}

ExchangeResult CardWriteFile(int slot, int offset, int length, uint8_t *data)
{
    // Lc is one byte: a longer write would announce its low 8 bits only.
    if (length < 0 || length > kMaxWriteLength || (data == nullptr && length > 0))
        return ExchangeResult{ExchangeEnd::Refused, 0, {}};
    uint8_t apdu[kHeaderLength + kMaxWriteLength];
    PutHeader(apdu, kInsUpdateBinary, offset, length);
    if (length > 0)
        memcpy(apdu + kHeaderLength, data, static_cast<size_t>(length));
    // The caller's data buffer takes any response the reader reports, as far
    // as the data went, the terminating 0 included.
    int responseLength = 0;
    return CardExchangeInto(slot, static_cast<int>(kHeaderLength) + length, apdu, &responseLength,
                            ResponseBuffer{data, data != nullptr ? static_cast<size_t>(length) : 0});
}

TALVEN_EXPORT int TALVEN_CALL ICC_read_file(int slot, int offset, int length, unsigned char *buffer)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardReadFile(slot, offset, length, buffer));
}

TALVEN_EXPORT int TALVEN_CALL ICC_write_file(int slot, int offset, int length, unsigned char *data)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardWriteFile(slot, offset, length, data));
}
