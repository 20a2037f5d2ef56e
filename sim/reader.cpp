// SPDX-License-Identifier: BSD-3-Clause
#include "sim/reader.h"

#include <algorithm>
#include <cstring>

namespace sim {

const uint8_t kReaderId[24] = {'s', 't', '7', '2', '6', '5', 'E', 's', 'a', 'm', '&', 'E',
                               'P', 'R', 'o', 'm', 'F', 'l', 'a', 'A', 'V', '1', '0', '1'};

namespace {
Identity ReaderIdentity() { return Identity{"SIMREAD ", "Card reader     ", "2.10"}; }
}  // namespace

Reader::Reader() : Reader(ReaderIdentity()) {}

void Reader::InsertCard(std::shared_ptr<Card> card)
{
    std::lock_guard<std::mutex> guard(cardLock_);
    card_ = std::move(card);
}

std::shared_ptr<Card> Reader::GetCard() const
{
    std::lock_guard<std::mutex> guard(cardLock_);
    return card_;
}

void Reader::FollowPresence(std::function<bool()> inserted)
{
    std::lock_guard<std::mutex> guard(cardLock_);
    inserted_ = std::move(inserted);
}

bool Reader::CardPresent()
{
    std::lock_guard<std::mutex> guard(cardLock_);
    SyncPresence();
    return card_ != nullptr;
}

Outcome Reader::Handle(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data, uint32_t dataLength)
{
    if (cdbLength == 12 && cdb[0] == 0xEE)
        return Identify(data, dataLength);
    if (cdbLength == 12 && cdb[0] == 0xFE)
        return Tunnel(cdb, cdbLength, direction, data, dataLength);
    return Device::Handle(cdb, cdbLength, direction, data, dataLength);
}

Outcome Reader::Identify(uint8_t *data, uint32_t dataLength) const
{
    uint8_t answer[24];
    switch (identityAnswer) {
    case IdentityAnswer::Rejected: return CheckCondition(0x05, 0x20);
    case IdentityAnswer::ReaderId: std::memcpy(answer, kReaderId, sizeof answer); break;
    case IdentityAnswer::Zeros: std::memset(answer, 0, sizeof answer); break;
    case IdentityAnswer::Other: std::memcpy(answer, "MassStorageDiskNoReader!", sizeof answer); break;
    case IdentityAnswer::OffByOne:
        std::memcpy(answer, kReaderId, sizeof answer);
        answer[23] ^= 0x01;
        break;
    }
    const uint32_t n = std::min<uint32_t>(dataLength, sizeof answer);
    if (data != nullptr)
        std::memcpy(data, answer, n);
    return Good(n);
}

}  // namespace sim
