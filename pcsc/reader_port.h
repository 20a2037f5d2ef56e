// The driver's view of a reader: what the IFDH entry points need from the
// reader's inward interface, with its end states sorted the way PC/SC
// reports them. The one file that talks to reader/.
#ifndef TALVEN_PCSC_READER_PORT_H
#define TALVEN_PCSC_READER_PORT_H

#include <stddef.h>
#include <stdint.h>

#include "pcsc/apdu_shape.h"

namespace pcsc {

enum class PortEnd {
    Answered,      // the card answered: StatusWord, and Data when Length > 0
    ReaderGone,    // nothing reached the reader: no device, or it was removed
    ReaderFailed,  // the reader refused a vendor command or sent an unknown status
    TimedOut,
    Refused,       // not sent: outside what the reader takes
};

struct PortAnswer {
    PortEnd End;
    uint16_t StatusWord;
    uint8_t Data[kMaxTunnelResponse];
    size_t Length;
};

enum class OpenEnd { Opened, NoSuchReader, HeldElsewhere };

// Opens reader number 1..19 in share mode (other share-mode users may
// coexist; a private open elsewhere refuses it, and it refuses one).
OpenEnd OpenReader(int number, int *slot);
void CloseReader(int slot);
PortAnswer ResetCard(int slot);
PortAnswer Exchange(int slot, const uint8_t *apdu, size_t length);
// Whether the reader answers a command that does not touch the card.
bool ReaderAnswers(int slot);

} // namespace pcsc

#endif
