// Card operations on a reader slot. The exports are thin wrappers over
// these; the functions here take no lock and call one another (a file read
// is an exchange, a text exchange is a byte exchange).
#ifndef TALVEN_READER_CARD_EXCHANGE_H
#define TALVEN_READER_CARD_EXCHANGE_H

#include <stdint.h>

#include "reader/exchange_result.h"

// ICC_reset: *atrLength is one byte; atr needs room for 256 bytes.
ExchangeResult CardReset(int slot, uint8_t *atrLength, uint8_t *atr);
// ICC_tsi_api: sends min(apduLength, 512) bytes of apdu (none when the
// length is negative); response needs room for 256 bytes.
ExchangeResult CardExchange(int slot, int apduLength, const uint8_t *apdu, int *responseLength, uint8_t *response);
// READ BINARY into buffer (length + 1 bytes zeroed first; room for 256).
ExchangeResult CardReadFile(int slot, int offset, int length, uint8_t *buffer);
// UPDATE BINARY from data; a response lands over the start of data.
ExchangeResult CardWriteFile(int slot, int offset, int length, uint8_t *data);
// The hexadecimal-text forms of CardReset and CardExchange.
ExchangeResult CardResetText(int slot, int *atrTextLength, char *atrText);
ExchangeResult CardExchangeText(int slot, int commandTextLength, char *commandText, int *responseTextLength,
                                char *responseText);

#endif
