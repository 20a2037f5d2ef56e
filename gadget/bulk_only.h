// SPDX-License-Identifier: BSD-3-Clause
// Bulk-only transport, the device's side: reads a CBW, checks it, moves
// the data stage in the direction and length the CBW gives as far as the
// command allows (the thirteen host/device cases of bulk-only transport), and answers with
// a CSW. Also the two class requests on the control endpoint.
#ifndef TALVEN_GADGET_BULK_ONLY_H
#define TALVEN_GADGET_BULK_ONLY_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "gadget/bot_wire.h"
#include "gadget/bulk_pipes.h"
#include "gadget/faults.h"
#include "gadget/reader_disk.h"
#include "gadget/traffic_log.h"

namespace gadget {

constexpr uint8_t kMaxLun = 0;  // one logical unit

// A setup packet of the control endpoint (USB 2.0, 9.3), little-endian.
#pragma pack(push, 1)
struct SetupPacket {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};
#pragma pack(pop)
static_assert(sizeof(SetupPacket) == 8, "setup packet is 8 bytes");

// What the control endpoint answers to a class request of the interface.
struct ControlAnswer {
    enum Kind { Stall, Data, ResetDone } kind = Stall;
    uint8_t byte = 0;  // the one byte of Data (Get Max LUN)
};
// Get Max LUN (0xA1 0xFE) and Bulk-Only Mass Storage Reset (0x21 0xFF) for
// interface number `interface`; anything else stalls.
ControlAnswer ClassRequest(const SetupPacket &setup, uint16_t interface);

class BulkOnly {
public:
    enum class Step {
        Served,      // a CBW was answered with a CSW
        Stalled,     // invalid CBW: both endpoints stall until a reset
        LinkLost,    // the link went away or was reset during the command
        Disconnect,  // a disconnect fault fired after the CSW
    };

    BulkOnly(BulkPipes &pipes, ReaderDisk &disk, Faults *faults, TrafficLog *log);

    // Serves one CBW. Does not read while a reset is awaited.
    Step ServeOne();
    // The Bulk-Only Mass Storage Reset: ready for the next CBW. May be called
    // from another thread than ServeOne.
    void Reset();
    bool AwaitingReset() const { return awaitingReset_.load(); }
    const Fault *LastFault() const { return lastFault_; }

private:
    Step CommandStage(const Cbw &cbw);
    Step DataIn(const Cbw &cbw, const Intent &intent, const Fault *fault, uint32_t *residue, uint8_t *status);
    Step DataOut(const Cbw &cbw, const Intent &intent, uint32_t *residue, uint8_t *status);
    bool SendPadded(const uint8_t *bytes, uint32_t length, uint32_t total);
    long ReceiveAll(uint8_t *into, uint32_t length);
    bool Discard(uint32_t length);
    Step Finish(const Cbw &cbw, uint32_t residue, uint8_t status, const Fault *fault);

    BulkPipes &pipes_;
    ReaderDisk &disk_;
    Faults *faults_;
    TrafficLog *log_;
    std::atomic<bool> awaitingReset_{false};
    const Fault *lastFault_ = nullptr;
    std::vector<uint8_t> buffer_;
};

}  // namespace gadget

#endif
