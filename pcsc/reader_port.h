// SPDX-License-Identifier: BSD-3-Clause
// The driver's view of a reader: what the IFDH entry points need from the
// reader's inward interface (reader/reader_api.h), with its end states
// sorted the way PC/SC reports them. The one file that talks to reader/.
#ifndef TALVEN_PCSC_READER_PORT_H
#define TALVEN_PCSC_READER_PORT_H

#include <stddef.h>
#include <stdint.h>

#include "pcsc/apdu_shape.h"

namespace pcsc {

enum class PortEnd {
    Answered,      // the card answered: StatusWord, and Data when Length > 0
    ReaderGone,    // nothing reached the reader: no device, or it was removed
    ReaderFailed,  // the reader refused a vendor command, the host failed to carry it, or an unknown status
    TimedOut,
    Refused,  // not sent: outside what the reader takes
};

struct PortAnswer {
    PortEnd End;
    uint16_t StatusWord;
    uint8_t Data[kMaxTunnelResponse];
    size_t Length;
};

enum class OpenOutcome { Opened, NoSuchReader, HeldElsewhere, MarkerFailed };
// After MarkerFailed: why the open-mode marker could not be made.
const char *MarkerProblem();

// The reader's INQUIRY texts, blank-padded as the device sent them, and the
// transport's drive it was found on (-1 when the list cannot tell).
struct PortIdentity {
    char Vendor[8 + 1];
    char Product[16 + 1];
    char Revision[4 + 1];
    int Drive;
};

// Opens reader number 1..19 in share mode: other share-mode users may
// coexist; a private open elsewhere refuses it, and it refuses one. Fills
// the identity of the reader by that number (blank when the list cannot
// tell).
OpenOutcome OpenReader(int number, int *slot, PortIdentity *identity);
void CloseReader(int slot);
// Opens reader `number` again after it was lost, into the same slot; false
// while it is not there (or is held privately elsewhere meanwhile).
bool ReopenReader(int number, int slot);
// The fingerprint of the devices that may be readers (nothing is sent);
// false when the system cannot tell.
bool DevicesFingerprint(uint64_t *value);
PortAnswer ResetCard(int slot);
PortAnswer Exchange(int slot, const uint8_t *apdu, size_t length);

enum class Presence { Answers, Gone, Failing };
// One identity command, nothing sent to the card: Answers while the reader
// is there; Gone when it is removed or the device is no reader; Failing
// when the command failed otherwise (it may answer again).
Presence CheckReader(int slot);

}  // namespace pcsc

#endif
