// READ BINARY and UPDATE BINARY on the card's current transparent file,
// carried as ordinary APDU exchanges.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "api/talven_export.h"
#include "reader/card_exchange.h"
#include "reader/slot_locks.h"

namespace {

// Command APDU header offsets.
constexpr size_t kCla = 0, kIns = 1, kP1 = 2, kP2 = 3, kP3 = 4;   // P3: Le or Lc
constexpr size_t kHeaderLength = 5;

constexpr uint8_t kInsReadBinary = 0xB0;
constexpr uint8_t kInsUpdateBinary = 0xD6;

void PutHeader(uint8_t *apdu, uint8_t ins, int offset, int length)
{
    apdu[kCla] = 0x00;
    apdu[kIns] = ins;
    const uint32_t at = static_cast<uint32_t>(offset);
    apdu[kP1] = static_cast<uint8_t>(at >> 8);   // bits 8..15 of the offset
    apdu[kP2] = static_cast<uint8_t>(at);        // bits 0..7
    apdu[kP3] = static_cast<uint8_t>(length);        // low 8 bits: 256 becomes Le 0x00
}

} // namespace

ExchangeResult CardReadFile(int slot, int offset, int length, uint8_t *buffer)
{
    if (length < 0 || buffer == nullptr)
        return ExchangeResult{ExchangeEnd::Refused, 0, CommandDone(0)};
    memset(buffer, 0, static_cast<size_t>(length) + 1);
    uint8_t apdu[kHeaderLength];
    PutHeader(apdu, kInsReadBinary, offset, length);
    // The count the exchange reports is not handed on.
    int responseLength = 0;
    return CardExchange(slot, kHeaderLength, apdu, &responseLength, buffer);
}

ExchangeResult CardWriteFile(int slot, int offset, int length, uint8_t *data)
{
    if (length < 0 || length > INT_MAX - static_cast<int>(kHeaderLength) || data == nullptr)
        return ExchangeResult{ExchangeEnd::Refused, 0, CommandDone(0)};
    const size_t apduLength = static_cast<size_t>(length) + kHeaderLength;
    uint8_t *apdu = static_cast<uint8_t *>(calloc(apduLength, 1));
    if (apdu == nullptr)
        return ExchangeResult{ExchangeEnd::Refused, 0, CommandDone(0)};
    PutHeader(apdu, kInsUpdateBinary, offset, length);
    memcpy(apdu + kHeaderLength, data, static_cast<size_t>(length));
    // The caller's data buffer takes any response the reader reports.
    int responseLength = 0;
    const ExchangeResult result = CardExchange(slot, static_cast<int>(apduLength), apdu, &responseLength, data);
    free(apdu);
    return result;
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
