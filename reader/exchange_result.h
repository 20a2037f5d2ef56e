// SPDX-License-Identifier: BSD-3-Clause
// How an operation on a reader ended, before an export folds it into a
// status word, in the reader's own terms: shared by the card operations and
// the inward reader API, and free of the transport's types so that front
// ends see none of them.
#ifndef TALVEN_READER_EXCHANGE_RESULT_H
#define TALVEN_READER_EXCHANGE_RESULT_H

#include <stdint.h>

enum class ExchangeEnd : uint8_t {
    CardAnswered,     // StatusWord: 0x9000, or the card's SW1 SW2 as the reader reported them
    ReaderAnswered,   // a presence check: the reader answered with its identity
    Refused,          // nothing sent: an argument outside the contract, no open slot, no memory
    CommandNotSent,   // a vendor command never reached the reader (no library, no event, refused by the system)
    DeviceRefused,    // the reader rejected a vendor command (a status other than GOOD; status and sense in Command)
    TransportFailed,  // the host or its driver failed while carrying a vendor command
    TimedOut,         // a vendor command did not complete in time
    DeviceGone,       // the reader is no longer there
    UnknownTag,       // the status block carried neither tag, or came short
    NotReader,        // a presence check: the device answered, but not as a reader
};

// What became of one vendor command, as the reader reports it.
struct CommandReport {
    bool Completed = true;         // carried out: status GOOD, no sense
    const char *Outcome = "done";  // in words: "done", "check condition", "status BUSY", "transport error",
                                   // "not sent (no device)", "timed out", ...
    uint8_t ScsiStatus = 0;        // the status byte the reader ended the command with, when it did
    int SenseKey = -1;             // with sense: its key, ASC and ASCQ; else -1
    uint8_t Asc = 0;
    uint8_t Ascq = 0;
    uint32_t Transferred = 0;  // data bytes moved, as far as the transport can tell
};

struct ExchangeResult {
    ExchangeEnd End;
    uint16_t StatusWord;  // meaningful for CardAnswered only
    // The vendor command that decided a failure; for CardAnswered, the first
    // that did not complete, if any (a send the reader reported failed, whose
    // status was read afterwards). Completed when every command completed.
    CommandReport Command;
    // CardAnswered with response data: TUNNEL_FETCH moved fewer bytes than
    // the status block announced (Delivered of Announced). The answer is
    // still taken at the announced length, the missing bytes as zeros: some
    // mass-storage firmware reports its residue wrongly.
    bool ShortAnswer = false;
    uint8_t Announced = 0;
    uint32_t Delivered = 0;
};

// 0x9000 or SW1 SW2 for an answer, 0xFFFF for every failure.
int StatusWordOf(const ExchangeResult &result);

#endif
