// A host played from a script, for the tests and the fuzzer: the transfers
// it sends on bulk-out, and a record of what the device sent, stalled and
// waited for. With nothing left to send, the link is lost.
#ifndef TALVEN_GADGET_SCRIPTED_PIPES_H
#define TALVEN_GADGET_SCRIPTED_PIPES_H

#include <deque>
#include <vector>

#include "gadget/bot_wire.h"
#include "gadget/bulk_pipes.h"

namespace gadget {

using Bytes = std::vector<uint8_t>;

class ScriptedPipes final : public BulkPipes {
public:
    std::deque<Bytes> toDevice;      // bulk-out transfers, in order
    std::vector<Bytes> fromDevice;   // each bulk-in transfer
    int inHalts = 0;
    int outHalts = 0;
    std::vector<uint32_t> waits;
    bool waitsAbort = false;         // a reset comes during every wait

    long Receive(uint8_t *buffer, size_t capacity) override;
    bool Send(const uint8_t *bytes, size_t length) override;
    void HaltIn() override { ++inHalts; }
    void HaltOut() override { ++outHalts; }
    bool Wait(uint32_t ms) override;

    // The bulk-in transfers as the host sees them at high speed: sends are
    // joined until one ends in a short packet (a length not a multiple of
    // 512, or zero).
    std::vector<Bytes> HostView() const;
    // Everything sent on bulk-in but the last transfer (the CSW), joined.
    Bytes DataIn() const;
    // The last bulk-in transfer as a CSW; false when it is not 13 bytes.
    bool LastCsw(Csw *csw) const;
};

// A CBW as a host builds it.
Bytes MakeCbw(uint32_t tag, uint32_t length, bool in, const Bytes &cb, uint8_t lun = 0);

} // namespace gadget

#endif
