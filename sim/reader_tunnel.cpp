// SPDX-License-Identifier: BSD-3-Clause
// The reader's vendor tunnel to its card. The reader keeps the status block
// of the last reset or APDU and the response that block announced, until
// the next reset or APDU replaces them.
#include <algorithm>
#include <cstring>
#include <random>

#include "sim/card.h"
#include "sim/reader.h"

namespace sim {

struct Reader::TunnelState {
    Bytes status = Bytes(7, 0);  // nothing reset yet: no known tag
    Bytes pending;
};

namespace {

constexpr size_t kCdbSubCommand = 1;
constexpr size_t kCdbApduLength = 2;  // bytes 2..5, little-endian
constexpr size_t kMaxResponse = 255;  // the status block counts in one byte

Outcome Fail(TunnelFault fault)
{
    return fault == TunnelFault::Lost ? Unreachable() : CheckCondition(0x05, 0x24);  // invalid field in CDB
}

Outcome Deliver(const Bytes &bytes, uint8_t *data, uint32_t dataLength)
{
    const uint32_t n = std::min<uint32_t>(dataLength, static_cast<uint32_t>(bytes.size()));
    if (data != nullptr && n != 0)
        std::memcpy(data, bytes.data(), n);
    return Good(n);
}

Outcome NoCard() { return CheckCondition(0x02, 0x3A); }  // NOT READY, medium not present

}  // namespace

Bytes StatusBlock(uint8_t responseLength, uint32_t tag, uint16_t sw)
{
    return Bytes{responseLength,
                 static_cast<uint8_t>(tag),
                 static_cast<uint8_t>(tag >> 8),
                 static_cast<uint8_t>(tag >> 16),
                 static_cast<uint8_t>(tag >> 24),
                 static_cast<uint8_t>(sw >> 8),
                 static_cast<uint8_t>(sw)};
}

Bytes SwStatusBlock(uint16_t sw, uint8_t responseLength) { return StatusBlock(responseLength, kTagSw, sw); }
Bytes DataStatusBlock(uint8_t responseLength) { return StatusBlock(responseLength, kTagData, kSwSuccess); }

std::function<Bytes()> Always(Bytes bytes)
{
    return [bytes] { return bytes; };
}

std::function<Bytes()> RandomStatusBlocks(uint32_t seed)
{
    auto generator = std::make_shared<std::mt19937>(seed);
    return [generator] {
        std::mt19937 &g = *generator;
        const uint32_t tags[] = {kTagSw, kTagData, 0x55AAAAAA, static_cast<uint32_t>(g())};
        Bytes block = StatusBlock(static_cast<uint8_t>(g()), tags[g() % 4], static_cast<uint16_t>(g()));
        if (g() % 8 == 0)
            block.resize(g() % block.size());
        return block;
    };
}

Reader::Reader(Identity identity) : Device(std::move(identity)), tunnel_(new TunnelState) {}
Reader::~Reader() = default;

void Reader::SyncPresence()
{
    if (!inserted_)
        return;
    const bool in = inserted_();
    if (in == (card_ != nullptr) || (in && !outside_))
        return;
    if (in)
        card_ = std::move(outside_);
    else
        outside_ = std::move(card_);
    forgetTunnel_ = true;  // the tunnel's own state is the device lock's: dropped at the next card command
}

Outcome Reader::Tunnel(const uint8_t *cdb, size_t, uint8_t direction, uint8_t *data, uint32_t dataLength)
{
    TunnelState &t = *tunnel_;
    std::shared_ptr<Card> card;
    if (cdb[kCdbSubCommand] == kTunnelReset || cdb[kCdbSubCommand] == kTunnelSend) {
        std::lock_guard<std::mutex> guard(cardLock_);
        SyncPresence();
        card = card_;
        if (forgetTunnel_)
            t = TunnelState{};
        forgetTunnel_ = false;
    }
    switch (cdb[kCdbSubCommand]) {
    case kTunnelReset: {
        if (tunnelFaults.reset != TunnelFault::None)
            return Fail(tunnelFaults.reset);
        if (!card)
            return NoCard();
        Bytes atr = card->Reset();
        if (atr.size() > kMaxResponse)
            atr.resize(kMaxResponse);
        t.status = DataStatusBlock(static_cast<uint8_t>(atr.size()));
        t.pending = std::move(atr);
        return Good(0);
    }
    case kTunnelSend: {
        if (direction != 0)
            return CheckCondition(0x05, 0x24);
        if (tunnelFaults.send != TunnelFault::None)
            return Fail(tunnelFaults.send);
        if (!card)
            return NoCard();
        const int32_t announced = static_cast<int32_t>(static_cast<uint32_t>(cdb[kCdbApduLength]) |
                                                       static_cast<uint32_t>(cdb[kCdbApduLength + 1]) << 8 |
                                                       static_cast<uint32_t>(cdb[kCdbApduLength + 2]) << 16 |
                                                       static_cast<uint32_t>(cdb[kCdbApduLength + 3]) << 24);
        const uint32_t n = announced < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(announced), dataLength);
        const Bytes apdu(data, data + (data != nullptr ? n : 0));
        Bytes answer = card->Process(apdu);
        if (answer.size() <= 2) {
            answer.resize(2, 0);
            t.status = SwStatusBlock(static_cast<uint16_t>(answer[0] << 8 | answer[1]));
            t.pending.clear();
        } else {
            // Data travels without the card's status word; the block still carries it.
            const uint16_t sw = static_cast<uint16_t>(answer[answer.size() - 2] << 8 | answer.back());
            answer.resize(std::min(answer.size() - 2, kMaxResponse));
            t.status = StatusBlock(static_cast<uint8_t>(answer.size()), kTagData, sw);
            t.pending = std::move(answer);
        }
        return Good(dataLength);
    }
    case kTunnelStatus:
        if (direction != 1)
            return CheckCondition(0x05, 0x24);
        if (tunnelFaults.status != TunnelFault::None)
            return Fail(tunnelFaults.status);
        return Deliver(tunnelFaults.statusBlock ? tunnelFaults.statusBlock() : t.status, data, dataLength);
    case kTunnelFetch:
        if (direction != 1)
            return CheckCondition(0x05, 0x24);
        if (tunnelFaults.fetch != TunnelFault::None)
            return Fail(tunnelFaults.fetch);
        if (tunnelFaults.fetchEnd) {
            Outcome end = *tunnelFaults.fetchEnd;
            end.transferred = Deliver(t.pending, data, dataLength).transferred;
            return end;
        }
        return Deliver(tunnelFaults.fetchData ? tunnelFaults.fetchData() : t.pending, data, dataLength);
    default: return CheckCondition(0x05, 0x24);
    }
}

}  // namespace sim
