// SPDX-License-Identifier: BSD-3-Clause
// How an operation on a reader ended, before an export folds it into a
// status word. Shared by the card operations and the inward reader API.
#ifndef TALVEN_READER_EXCHANGE_RESULT_H
#define TALVEN_READER_EXCHANGE_RESULT_H

#include <stdint.h>

#include "transport/command_result.h"

enum class ExchangeEnd : uint8_t {
    CardAnswered,     // StatusWord: 0x9000, or the card's SW1 SW2 as the reader reported them
    ReaderAnswered,   // a presence check: the reader answered with its identity
    Refused,          // nothing sent: an argument outside the contract, no open slot, no memory
    CommandNotSent,   // a vendor command never reached the reader (no library, no event, refused by the system)
    DeviceRefused,    // the reader rejected a vendor command (a status other than GOOD; sense and status in Command)
    TransportFailed,  // the host or its driver failed while carrying a vendor command
    TimedOut,         // a vendor command did not complete in time
    DeviceGone,       // the reader is no longer there
    UnknownTag,       // the status block carried neither tag, or came short
    NotReader,        // a presence check: the device answered, but not as a reader
};

struct ExchangeResult {
    ExchangeEnd End;
    uint16_t StatusWord;  // meaningful for CardAnswered only
    // The vendor command that decided a failure; for CardAnswered, the first
    // that did not complete, if any (a send the reader reported failed, whose
    // status was read afterwards). Outcome Done when every command completed.
    CommandResult Command;
    // CardAnswered with response data: TUNNEL_FETCH moved fewer bytes than
    // the status block announced (Delivered of Announced). The answer is
    // still taken at the announced length, the missing bytes as zeros: some
    // mass-storage firmware reports its residue wrongly.
    bool ShortAnswer = false;
    uint8_t Announced = 0;
    uint32_t Delivered = 0;
};

// The end for a vendor command that did not complete.
ExchangeEnd EndOfCommand(const CommandResult &command);

// 0x9000 or SW1 SW2 for an answer, 0xFFFF for every failure.
int StatusWordOf(const ExchangeResult &result);

#endif
