// SPDX-License-Identifier: BSD-3-Clause
// Reset and APDU exchange on hexadecimal text: the command text is decoded
// with CHexToBin, the answer encoded with BinToCHex, and every length
// counts characters, twice the bytes.
#include <stddef.h>
#include <stdint.h>

#include "api/talven_export.h"
#include "reader/card_exchange.h"
#include "reader/slot_locks.h"

namespace {

constexpr size_t kAtrWorkArea = 1024;
// One area: the decoded command in the first half, the response from byte
// 1024 on. The decoder's terminating zero may land on byte 1024.
constexpr size_t kExchangeWorkArea = 2048;
constexpr size_t kResponseHalf = 1024;
constexpr int kMaxCommandText = 2048;

#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the one-byte ATR length lands in the low byte of the 32-bit text length");
#endif

ExchangeResult Refused() { return ExchangeResult{ExchangeEnd::Refused, 0, {}}; }

}  // namespace

ExchangeResult CardResetText(int slot, int *atrTextLength, char *atrText)
{
    if (atrTextLength == nullptr)
        return Refused();
    *atrTextLength = 0;
    // Zero-filled: a length reported without bytes reads as zeros.
    uint8_t work[kAtrWorkArea] = {};
    // The reset writes one byte, the low one of the cleared integer.
    const ExchangeResult result = CardReset(slot, reinterpret_cast<uint8_t *>(atrTextLength), work);
    if (atrText != nullptr)
        BinToCHex(atrText, work, static_cast<unsigned int>(*atrTextLength));
    *atrTextLength *= 2;
    return result;
}

ExchangeResult CardExchangeText(int slot, int commandTextLength, char *commandText, int *responseTextLength,
                                char *responseText)
{
    if (responseTextLength == nullptr)
        return Refused();
    *responseTextLength = 0;
    // Longer or negative text would overrun the work area.
    if (commandText == nullptr || commandTextLength < 0 || commandTextLength > kMaxCommandText) {
        if (responseText != nullptr)
            responseText[0] = '\0';
        return Refused();
    }
    // Zero-filled: bytes no digit was decoded into travel as zeros, and a
    // length reported without bytes reads as zeros.
    uint8_t work[kExchangeWorkArea] = {};
    CHexToBin(work, commandText, commandTextLength);
    const ExchangeResult result =
        CardExchange(slot, commandTextLength / 2, work, responseTextLength, work + kResponseHalf);
    if (responseText != nullptr)
        BinToCHex(responseText, work + kResponseHalf, static_cast<unsigned int>(*responseTextLength));
    *responseTextLength *= 2;
    return result;
}

TALVEN_EXPORT int TALVEN_CALL ICC_resetVB(int slot, int *atrTextLength, char *atrText)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardResetText(slot, atrTextLength, atrText));
}

TALVEN_EXPORT int TALVEN_CALL ICC_tsi_apiVB(int slot, int commandTextLength, char *commandText, int *responseTextLength,
                                            char *responseText)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardExchangeText(slot, commandTextLength, commandText, responseTextLength, responseText));
}

// A second name of the same exchange.
TALVEN_EXPORT int TALVEN_CALL ICC_tsi_apiT0VB(int slot, int commandTextLength, char *commandText,
                                              int *responseTextLength, char *responseText)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardExchangeText(slot, commandTextLength, commandText, responseTextLength, responseText));
}
