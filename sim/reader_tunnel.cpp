// The reader's vendor tunnel to its card. (Card model pending.)
#include "sim/reader.h"

namespace sim {

class Card {};
struct Reader::TunnelState {};

Reader::Reader(Identity identity) : Device(std::move(identity)), tunnel_(new TunnelState) {}
Reader::~Reader() = default;

Outcome Reader::Tunnel(const uint8_t *, size_t, uint8_t, uint8_t *, uint32_t)
{
    return CheckCondition(0x05, 0x20);
}

} // namespace sim
