// SPDX-License-Identifier: BSD-3-Clause
// A reader with a card, opened in slot 1, and the tunnel commands it
// received since it was opened.
#ifndef TALVEN_TESTS_NATIVE_CARD_FIXTURE_H
#define TALVEN_TESTS_NATIVE_CARD_FIXTURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/card.h"
#include "tests/native/sim_fixture.h"

namespace test {

using sim::Bytes;

// The 12-byte tunnel command block the reader should receive.
Bytes TunnelCdb(uint8_t sub, int32_t apduLength = 0);
// A 512-byte data-out block: these bytes, then zeros.
Bytes DataBlock(const Bytes &front);

// What one tunnel command looked like on the wire, for comparing whole
// sequences at once (the block is the data sent, for TUNNEL_SEND).
struct WireCommand {
    Bytes cdb;
    uint8_t direction;
    uint32_t dataLength;
    Bytes dataOut;
    bool operator==(const WireCommand &o) const
    {
        return cdb == o.cdb && direction == o.direction && dataLength == o.dataLength && dataOut == o.dataOut;
    }
};
void PrintTo(const WireCommand &c, std::ostream *os);

WireCommand ResetCommand();
WireCommand SendCommand(const Bytes &apdu, int32_t announcedLength);
WireCommand SendCommand(const Bytes &apdu);
WireCommand StatusCommand();
WireCommand FetchCommand();

class CardFixture : public SimFixture {
protected:
    void SetUp() override;

    // Commands the reader received since the slot was opened (or since the
    // last ClearWire).
    std::vector<WireCommand> Wire() const;
    void ClearWire() { reader->ClearLog(); }

    static constexpr int kSlot = 1;
    std::shared_ptr<sim::Reader> reader;
    std::shared_ptr<sim::Card> card;
};

}  // namespace test

#endif
