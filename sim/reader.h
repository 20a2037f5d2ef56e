// SPDX-License-Identifier: BSD-3-Clause
// A simulated card reader: a mass-storage device that answers the vendor
// identity command with the reader id and carries card commands through the
// vendor tunnel to the card it holds.
#ifndef TALVEN_SIM_READER_H
#define TALVEN_SIM_READER_H

#include <functional>
#include <memory>
#include <mutex>

#include "sim/scsi_device.h"
#include "sim/tunnel_faults.h"

namespace sim {

class Card;

// What the reader answers to the identity command.
enum class IdentityAnswer {
    ReaderId,  // the 24-byte reader id
    Zeros,     // 24 zero bytes
    Other,     // 24 other bytes
    OffByOne,  // the reader id with one byte changed
    Rejected,  // CHECK CONDITION
};

extern const uint8_t kReaderId[24];

class Reader : public Device {
public:
    Reader();
    explicit Reader(Identity identity);
    ~Reader() override;

    IdentityAnswer identityAnswer = IdentityAnswer::ReaderId;
    // Faults of the card tunnel, scripted by tests (sim/tunnel_faults.h).
    TunnelFaults tunnelFaults;

    // The card in the reader (may be null: no card).
    void InsertCard(std::shared_ptr<Card> card);
    std::shared_ptr<Card> GetCard() const;

    // Makes the card come and go: before each card command (and in
    // CardPresent) the reader asks `inserted`; when it says false the card is
    // taken out (kept aside, its files intact), when true it is put back.
    // Either change forgets the tunnel's status block and pending response,
    // as a reader's firmware does when the card leaves: a card put back is a
    // new card that must be reset.
    void FollowPresence(std::function<bool()> inserted);
    // Whether the reader holds a card now (after asking the source above).
    bool CardPresent();

protected:
    Outcome Handle(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data,
                   uint32_t dataLength) override;

private:
    Outcome Identify(uint8_t *data, uint32_t dataLength) const;
    // The vendor tunnel (opcode 0xFE); see reader_tunnel.cpp.
    Outcome Tunnel(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data, uint32_t dataLength);

    void SyncPresence();  // with cardLock_ held

    mutable std::mutex cardLock_;  // card_, outside_, inserted_, forgetTunnel_
    std::shared_ptr<Card> card_;
    std::shared_ptr<Card> outside_;  // the card while it is out
    std::function<bool()> inserted_;
    bool forgetTunnel_ = false;  // the card came or went since the last card command
    struct TunnelState;
    std::unique_ptr<TunnelState> tunnel_;
};

}  // namespace sim

#endif
