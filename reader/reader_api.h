// SPDX-License-Identifier: BSD-3-Clause
// The inward reader interface: what front ends other than the exports (the
// command-line program, a PC/SC reader driver) use to reach readers. Each
// call takes the slot locks the way the exports do, so it may run beside
// export calls on other threads, and each says how it ended, not only a
// status word.
//
// Slots are the exports' slots: a reader opened here is open for CT_open's
// callers too (and holds the same system-wide open markers), and a slot
// number from here may be passed to the exports, and back.
#ifndef TALVEN_READER_READER_API_H
#define TALVEN_READER_READER_API_H

#include <stddef.h>
#include <stdint.h>

#include "reader/exchange_result.h"
#include "reader/reader_names.h"

// Room a reset or an exchange needs for its answer: up to 255 bytes and a
// terminating 0 byte the tunnel writes after them.
constexpr size_t kReaderAnswerRoom = 256;

// ---------------------------------------------------------------------------
// Enumeration

// One reader as its INQUIRY data name it; texts as the device sent them
// (blank-padded), each terminated.
struct ReaderIdentity {
    int Number;            // 1-based, in the order ReaderOpen counts readers
    int Drive;             // the transport's drive: n of \\.\PHYSICALDRIVEn on pass-through
    char Vendor[8 + 1];    // INQUIRY bytes 8..15
    char Product[16 + 1];  // INQUIRY bytes 16..31
    char Revision[4 + 1];  // INQUIRY bytes 32..35
};

// Finds the readers attached now (every device is asked for the reader's
// identity, as CT_open does) and fills up to `capacity` entries. Returns the
// number of readers found, which may exceed capacity. Blocks every slot
// operation meanwhile; no slot changes.
int ReaderList(ReaderIdentity *list, int capacity);

// ---------------------------------------------------------------------------
// Opening and closing

// The system-wide open markers are named mutexes (their names: reader/reader_names.h).

enum class OpenEnd : uint8_t {
    Opened,        // Slot holds the slot; also when it was open in this process already
    BadName,       // not a reader name (see reader/reader_names.h), or a number out of range
    Busy,          // open elsewhere in a mode that excludes this one (private, or share for a private open)
    NoReader,      // fewer readers are attached than the number asks
    MarkerFailed,  // a marker could not be made or tested: ReaderMarkerProblem() says why
};

struct OpenResult {
    OpenEnd End;
    int Slot;  // the slot (= the reader's number) when Opened, else -1
};

// Opens reader `number` (1..19) in a READER_MODE_*. Same rules as CT_open
// given the reader's CT_open name.
OpenResult ReaderOpen(int number, int mode);
// Opens a reader by its CT_open name (any letter case).
OpenResult ReaderOpenByName(const char *name, int mode);

// Why this thread's last marker could not be made (after
// OpenEnd::MarkerFailed, or a CT_open that failed so), naming the marker
// directory or file; empty when it was made. Always empty on Windows, where
// a marker that cannot be made means a reader held elsewhere.
const char *ReaderMarkerProblem();

// A value that changes whenever the set of devices that may be readers
// changes, read from the system's device list alone (nothing is sent);
// false when the system cannot tell. A front end waiting for a lost reader
// searches again when it changes, instead of at every poll.
bool ReaderDevicesFingerprint(uint64_t *value);

// Gives the slot up: its device and its open markers. A slot that is not
// open, or no slot at all, is left alone.
void ReaderClose(int slot);

// The mode the slot holds: READER_MODE_SHARE, READER_MODE_PRIVATE, or
// READER_MODE_NONE (also for a slot that is not open).
int ReaderOpenMode(int slot);

// ---------------------------------------------------------------------------
// The card

// Resets the card. atr needs kReaderAnswerRoom bytes; *atrLength gets the
// ATR's length (0 when none came). End CardAnswered: StatusWord is the
// reader's status word for the reset (0x9000 with an ATR).
ExchangeResult ReaderReset(int slot, uint8_t *atr, int *atrLength);

// Sends one command APDU (1..512 bytes) and collects the answer: response
// data (response needs kReaderAnswerRoom bytes; *responseLength their
// count) or a status word alone. With response data the tunnel carries no
// status word: StatusWord then reads 0x9000. End CardAnswered also when the
// reader reported the send failed yet held an answer (Command then tells the
// failed send).
ExchangeResult ReaderExchange(int slot, const uint8_t *apdu, int apduLength, uint8_t *response, int *responseLength);

// A cheap check that the slot's reader is still there and still a reader:
// one identity command, nothing sent to the card. End ReaderAnswered when it
// is; DeviceGone, CommandNotSent, DeviceRefused, TransportFailed or TimedOut
// (with Command) when the command failed; NotReader when the device answered
// something else; Refused when the slot is not open.
ExchangeResult ReaderCheckPresence(int slot);

// ---------------------------------------------------------------------------
// Short answers
//
// A reader whose TUNNEL_FETCH moves fewer bytes than its status block
// announced: the end state says so (ExchangeResult::ShortAnswer), and the
// observer hears of it for every operation, the exports' included (whose
// callers still get the announced count, the missing bytes as zeros).
// Called on the thread of the operation, under its slot's lock; one
// observer at a time, null removes it. Set it while no operation runs.
using ShortAnswerObserver = void (*)(int slot, unsigned announced, unsigned delivered, void *context);
void SetShortAnswerObserver(ShortAnswerObserver observer, void *context);

// ---------------------------------------------------------------------------
// Observing the wire (native builds)

#if defined(TALVEN_TRACE_CAPTURE)
// One vendor or standard SCSI command as it was sent: never its data, which
// may hold PINs or cryptograms.
struct CommandSeen {
    const uint8_t *Cdb;  // CdbLength bytes, valid during the call only
    int CdbLength;
    bool DataIn;          // device to host
    uint32_t DataLength;  // bytes asked to move
    CommandReport Report;
    uint32_t DurationMicroseconds;
};

// Sees every SCSI command any slot, the enumeration or the exports send,
// after it ended, on the thread that sent it (several may call at once).
// One observer at a time, null removes it; set it while no command runs.
using CommandObserver = void (*)(const CommandSeen &command, void *context);
void SetCommandObserver(CommandObserver observer, void *context);
#endif

#endif
