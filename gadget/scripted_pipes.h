// SPDX-License-Identifier: BSD-3-Clause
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
    std::deque<Bytes> toDevice;     // bulk-out transfers, in order
    std::vector<Bytes> fromDevice;  // each bulk-in transfer
    int inHalts = 0;
    int outHalts = 0;
    std::vector<uint32_t> waits;
    bool waitsAbort = false;  // a reset comes during every wait

    long Receive(uint8_t *buffer, size_t capacity) override;
    bool Send(const uint8_t *bytes, size_t length) override;
    void HaltIn() override
    {
        ++inHalts;
        inHaltsAt.push_back(fromDevice.size());
    }
    void HaltOut() override { ++outHalts; }
    bool Wait(uint32_t ms) override;

    std::vector<size_t> inHaltsAt;  // how many sends came before each bulk-in stall

    // The bulk-in transfers as a high-speed host sees them when it reads
    // dataLength bytes of data (0: no data stage) and then the CSW: the data
    // transfer joins sends until it is full, a short packet (a length not a
    // multiple of 512, or zero) ends it, or the endpoint stalls; it comes
    // first (possibly empty) when dataLength is not 0. Each later send is a
    // transfer of its own.
    std::vector<Bytes> HostView(uint32_t dataLength) const;
    // Everything sent on bulk-in but the last transfer (the CSW), joined.
    Bytes DataIn() const;
    // The last bulk-in transfer as a CSW; false when it is not 13 bytes.
    bool LastCsw(Csw *csw) const;
};

// A CBW as a host builds it.
Bytes MakeCbw(uint32_t tag, uint32_t length, bool in, const Bytes &cb, uint8_t lun = 0);

}  // namespace gadget

#endif
