// SPDX-License-Identifier: BSD-3-Clause
// Card operations on a reader slot. The exports are thin wrappers over
// these; the functions here take no lock and call one another (a file read
// is an exchange, a text exchange is a byte exchange).
#ifndef TALVEN_READER_CARD_EXCHANGE_H
#define TALVEN_READER_CARD_EXCHANGE_H

#include <stddef.h>
#include <stdint.h>

#include "reader/exchange_result.h"

// Where response bytes land: Room counts the bytes the buffer may take, the
// terminating 0 included, so at most Room - 1 response bytes are copied and
// the rest dropped. A null buffer (Room 0) is never written.
struct ResponseBuffer {
    uint8_t *Bytes;
    size_t Room;
};
// The room a caller's response buffer is known to have: 255 bytes, the most a
// status block can announce, and the 0 after them.
constexpr size_t kResponseRoom = 256;
inline ResponseBuffer CallerBuffer(uint8_t *bytes)
{
    return ResponseBuffer{bytes, bytes != nullptr ? kResponseRoom : 0};
}

// ICC_reset: *atrLength is one byte; atr needs room for 256 bytes, or is
// null (the reset is still done, its bytes dropped).
ExchangeResult CardReset(int slot, uint8_t *atrLength, uint8_t *atr);
// ICC_tsi_api: sends min(apduLength, 512) bytes of apdu (none when the
// length is negative); the response goes to response as far as its room
// goes, while *responseLength reports what the reader announced.
ExchangeResult CardExchangeInto(int slot, int apduLength, const uint8_t *apdu, int *responseLength,
                                ResponseBuffer response);
inline ExchangeResult CardExchange(int slot, int apduLength, const uint8_t *apdu, int *responseLength,
                                   uint8_t *response)
{
    return CardExchangeInto(slot, apduLength, apdu, responseLength, CallerBuffer(response));
}
// READ BINARY of length bytes (-1..256) into buffer: length + 1 bytes zeroed
// first and nothing written beyond them; -1 zeroes nothing and asks for 255
// bytes (room for 256).
ExchangeResult CardReadFile(int slot, int offset, int length, uint8_t *buffer);
// UPDATE BINARY of length bytes (0..255) from data; a response lands over
// the start of data, never beyond its length bytes.
ExchangeResult CardWriteFile(int slot, int offset, int length, uint8_t *data);
// The hexadecimal-text forms of CardReset and CardExchange.
ExchangeResult CardResetText(int slot, int *atrTextLength, char *atrText);
ExchangeResult CardExchangeText(int slot, int commandTextLength, char *commandText, int *responseTextLength,
                                char *responseText);

#endif
