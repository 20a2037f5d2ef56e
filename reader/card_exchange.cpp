// SPDX-License-Identifier: BSD-3-Clause
// Reset and APDU exchange through the reader's card tunnel: one command
// (TUNNEL_RESET or TUNNEL_SEND), then TUNNEL_STATUS, then TUNNEL_FETCH when
// the status block announces response data.
#include "reader/card_exchange.h"

#include <string.h>

#include "api/talven_export.h"
#include "platform/win32.h"
#include "reader/command_report.h"
#include "reader/reader_slots.h"
#include "reader/short_answers.h"
#include "reader/slot_locks.h"
#include "reader/tunnel_commands.h"

namespace {

// After a send the reader did not take, it is given this long before its
// status is read; that status then decides the outcome.
constexpr DWORD kFailedSendPauseMs = 2000;

ExchangeResult Answered(uint16_t statusWord) { return ExchangeResult{ExchangeEnd::CardAnswered, statusWord, {}}; }
ExchangeResult Ended(ExchangeEnd end) { return ExchangeResult{end, 0, {}}; }
ExchangeResult Failed(const CommandResult &command) { return FailedBy(command); }

bool Completed(const CommandResult &command) { return command.Outcome == CommandOutcome::Done; }

// The slot's record, read afresh for every vendor command.
DeviceRecord *RecordOf(int slot) { return g_ReaderSlots[slot].Record; }

// The status block and what it announced, after the reset or the send.
struct CollectedAnswer {
    ExchangeResult Result;
    bool LengthReported;     // the status block was read
    uint8_t ResponseLength;  // its byte 0
};

CollectedAnswer CollectAnswer(int slot, ResponseBuffer response)
{
    uint8_t block[kTunnelBlockLength] = {};
    CommandResult command =
        SendTunnelCommand(RecordOf(slot), BuildTunnelCdb(TUNNEL_STATUS), kTunnelStatusLength, block, kDirectionIn);
    if (!Completed(command))
        return CollectedAnswer{Failed(command), false, 0};
    // A short block is taken as it always was: what is missing reads as zeros
    // (so a block without its tag ends as UnknownTag below).
    TunnelStatus status;
    static_cast<void>(ParseTunnelStatus(block, command.BytesTransferred, &status));

    CollectedAnswer answer{Answered(kSwSuccess), true, status.ResponseLength};
    if (status.StatusTag == TUNNEL_TAG_SW) {
        answer.Result = Answered(static_cast<uint16_t>(status.SW1 << 8 | status.SW2));
        return answer;
    }
    if (status.StatusTag != TUNNEL_TAG_DATA) {
        answer.Result = Ended(ExchangeEnd::UnknownTag);
        return answer;
    }
    if (status.ResponseLength == 0)
        return answer;

    memset(block, 0, sizeof block);
    command = SendTunnelCommand(RecordOf(slot), BuildTunnelCdb(TUNNEL_FETCH), kTunnelBlockLength, block, kDirectionIn);
    if (!Completed(command)) {
        answer.Result = Failed(command);
        return answer;
    }
    if (command.BytesTransferred < status.ResponseLength) {
        answer.Result.ShortAnswer = true;
        answer.Result.Announced = status.ResponseLength;
        answer.Result.Delivered = command.BytesTransferred;
        NotifyShortAnswer(slot, status.ResponseLength, command.BytesTransferred);
    }
    // Only the announced count is taken, whatever else the reader sent, and
    // only as much of it as the buffer has room for.
    if (response.Room > 0) {
        const size_t n = status.ResponseLength < response.Room ? status.ResponseLength : response.Room - 1;
        memcpy(response.Bytes, block, n);
        response.Bytes[n] = 0;
    }
    return answer;
}

}  // namespace

int StatusWordOf(const ExchangeResult &result)
{
    if (result.End == ExchangeEnd::CardAnswered)
        return result.StatusWord;
    return kSwTunnelFailure;
}

ExchangeResult CardReset(int slot, uint8_t *atrLength, uint8_t *atr)
{
    if (atrLength == nullptr)
        return Ended(ExchangeEnd::Refused);
    *atrLength = 0;
    if (SlotAt(slot) == nullptr)
        return Ended(ExchangeEnd::Refused);

    const CommandResult command =
        SendTunnelCommand(RecordOf(slot), BuildTunnelCdb(TUNNEL_RESET), 0, nullptr, kDirectionIn);
    if (!Completed(command))
        return Failed(command);
    const CollectedAnswer answer = CollectAnswer(slot, CallerBuffer(atr));
    if (answer.LengthReported)
        *atrLength = answer.ResponseLength;
    return answer.Result;
}

ExchangeResult CardExchangeInto(int slot, int apduLength, const uint8_t *apdu, int *responseLength,
                                ResponseBuffer response)
{
    if (responseLength == nullptr)
        return Ended(ExchangeEnd::Refused);
    *responseLength = 0;
    if ((apdu == nullptr && apduLength > 0) || SlotAt(slot) == nullptr)
        return Ended(ExchangeEnd::Refused);

    // The data block is always 512 bytes; a longer APDU travels cut while
    // the command block carries its full length.
    uint8_t block[kTunnelBlockLength] = {};
    if (apduLength > 0) {
        const size_t n = static_cast<uint32_t>(apduLength) < kTunnelBlockLength ? static_cast<size_t>(apduLength)
                                                                                : kTunnelBlockLength;
        memcpy(block, apdu, n);
    }
    const CommandResult sent = SendTunnelCommand(RecordOf(slot), BuildTunnelCdb(TUNNEL_SEND, apduLength),
                                                 kTunnelBlockLength, block, kDirectionOut);
    if (!Completed(sent))
        Sleep(kFailedSendPauseMs);
    CollectedAnswer answer = CollectAnswer(slot, response);
    if (answer.LengthReported)
        *responseLength = answer.ResponseLength;
    // The answer decides the end; a failed send is still told to the caller.
    if (!Completed(sent) && answer.Result.Command.Completed)
        answer.Result.Command = ReportOf(sent);
    return answer.Result;
}

TALVEN_EXPORT int TALVEN_CALL ICC_reset(int slot, unsigned char *atrLength, unsigned char *atr)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardReset(slot, atrLength, atr));
}

TALVEN_EXPORT int TALVEN_CALL ICC_tsi_api(int slot, int apduLength, const unsigned char *apdu, int *responseLength,
                                          unsigned char *response)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardExchange(slot, apduLength, apdu, responseLength, response));
}

// A second name of the same exchange.
TALVEN_EXPORT int TALVEN_CALL ICC_tsi_apiT0(int slot, int apduLength, const unsigned char *apdu, int *responseLength,
                                            unsigned char *response)
{
    const SlotGuard guard(slot);
    return StatusWordOf(CardExchange(slot, apduLength, apdu, responseLength, response));
}
