// SPDX-License-Identifier: BSD-3-Clause
#include "tests/native/card_fixture.h"

#include <iomanip>
#include <ostream>

namespace test {

Bytes TunnelCdb(uint8_t sub, int32_t apduLength)
{
    const uint32_t n = static_cast<uint32_t>(apduLength);
    return Bytes{0xFE,
                 sub,
                 static_cast<uint8_t>(n),
                 static_cast<uint8_t>(n >> 8),
                 static_cast<uint8_t>(n >> 16),
                 static_cast<uint8_t>(n >> 24),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
}

Bytes DataBlock(const Bytes &front)
{
    Bytes block(512, 0);
    std::copy(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(front.size(), 512)),
              block.begin());
    return block;
}

void PrintTo(const WireCommand &c, std::ostream *os)
{
    *os << "cdb";
    for (uint8_t b : c.cdb)
        *os << ' ' << std::hex << std::setw(2) << std::setfill('0') << int(b);
    *os << std::dec << " dir " << int(c.direction) << " len " << c.dataLength << " out[" << c.dataOut.size() << "]";
    size_t last = c.dataOut.size();
    while (last > 0 && c.dataOut[last - 1] == 0)
        --last;
    for (size_t i = 0; i < last; ++i)
        *os << ' ' << std::hex << std::setw(2) << std::setfill('0') << int(c.dataOut[i]);
    *os << std::dec;
}

WireCommand ResetCommand() { return WireCommand{TunnelCdb(0x01), 1, 0, {}}; }
WireCommand SendCommand(const Bytes &apdu, int32_t announcedLength)
{
    return WireCommand{TunnelCdb(0x02, announcedLength), 0, 512, DataBlock(apdu)};
}
WireCommand SendCommand(const Bytes &apdu) { return SendCommand(apdu, static_cast<int32_t>(apdu.size())); }
WireCommand StatusCommand() { return WireCommand{TunnelCdb(0x03), 1, 7, {}}; }
WireCommand FetchCommand() { return WireCommand{TunnelCdb(0x04), 1, 512, {}}; }

void CardFixture::SetUp()
{
    SimFixture::SetUp();
    reader = AddReader(0);
    card = sim::MakeDemoCard();
    reader->InsertCard(card);
    ASSERT_EQ(CT_open("USB1", 0, 0), kSlot);
    reader->ClearLog();
}

std::vector<WireCommand> CardFixture::Wire() const
{
    std::vector<WireCommand> out;
    for (const sim::ReceivedCommand &c : reader->Log())
        out.push_back(WireCommand{c.cdb, c.direction, c.dataLength, c.dataOut});
    return out;
}

}  // namespace test
