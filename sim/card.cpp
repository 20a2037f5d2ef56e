// SPDX-License-Identifier: BSD-3-Clause
#include "sim/card.h"

#include <algorithm>
#include <cstring>

namespace sim {

const char kDemoText[] = "Demo card, EF 0101: hello from the simulated card.";
const uint8_t kDemoAid[7] = {0xF0, 0x54, 0x41, 0x4C, 0x56, 0x45, 0x4E};
// 6F: FCI template; 84: DF name; A5: proprietary data holding 88, the SFI.
const uint8_t kDemoFci[16] = {0x6F, 0x0E, 0x84, 0x07, 0xF0, 0x54, 0x41, 0x4C,
                              0x56, 0x45, 0x4E, 0xA5, 0x03, 0x88, 0x01, 0x01};

namespace {

// Offsets in a command APDU.
constexpr size_t kCla = 0, kIns = 1, kP1 = 2, kP2 = 3, kP3 = 4, kData = 5;
constexpr size_t kHeaderLength = 4;

constexpr uint8_t kInsSelect = 0xA4;
constexpr uint8_t kInsReadBinary = 0xB0;
constexpr uint8_t kInsUpdateBinary = 0xD6;
constexpr uint8_t kInsGetResponse = 0xC0;
constexpr uint8_t kInsGetChallenge = 0x84;

// Le of a case 2 command; 0 means 256.
size_t LeOf(const Bytes &apdu) { return apdu[kP3] == 0 ? 256 : apdu[kP3]; }

Bytes WithStatus(Bytes data, uint16_t sw)
{
    data.push_back(static_cast<uint8_t>(sw >> 8));
    data.push_back(static_cast<uint8_t>(sw & 0xFF));
    return data;
}

uint16_t OffsetOf(const Bytes &apdu) { return static_cast<uint16_t>((apdu[kP1] & 0x7F) << 8 | apdu[kP2]); }

}  // namespace

Bytes StatusWord(uint16_t sw) { return Bytes{static_cast<uint8_t>(sw >> 8), static_cast<uint8_t>(sw & 0xFF)}; }

Card::Card() : atr_{0x3B, 0x02, 0x14, 0x50} {}

void Card::SetAtr(Bytes atr)
{
    std::lock_guard<std::mutex> guard(lock_);
    atr_ = std::move(atr);
}

Bytes Card::Atr() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return atr_;
}

void Card::AddFile(uint16_t id, Bytes contents)
{
    std::lock_guard<std::mutex> guard(lock_);
    files_[id] = std::move(contents);
}

std::vector<uint16_t> Card::FileIds() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    std::vector<uint16_t> ids;
    for (const auto &f : files_)
        ids.push_back(f.first);
    return ids;
}

std::optional<Bytes> Card::File(uint16_t id) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = files_.find(id);
    if (it == files_.end())
        return std::nullopt;
    return it->second;
}

void Card::SetApduHook(ApduHook hook)
{
    std::lock_guard<std::mutex> guard(lock_);
    hook_ = std::move(hook);
}

Bytes Card::Reset()
{
    std::lock_guard<std::mutex> guard(lock_);
    current_.reset();
    waiting_.clear();
    return atr_;
}

Bytes Card::Process(const Bytes &apdu)
{
    ApduHook hook;
    {
        std::lock_guard<std::mutex> guard(lock_);
        received_.push_back(apdu);
        hook = hook_;
    }
    // The hook runs unlocked so that it may inspect the card.
    if (hook) {
        if (std::optional<Bytes> scripted = hook(apdu))
            return *scripted;
    }
    std::lock_guard<std::mutex> guard(lock_);
    return Answer(apdu);
}

std::vector<Bytes> Card::ReceivedApdus() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

void Card::ClearReceived()
{
    std::lock_guard<std::mutex> guard(lock_);
    received_.clear();
}

Bytes Card::Answer(const Bytes &apdu)
{
    if (apdu.size() < kHeaderLength)
        return StatusWord(kSwWrongLength);
    if (apdu[kCla] != 0x00)
        return StatusWord(kSwClaNotSupported);
    if (apdu[kIns] == kInsGetResponse)
        return GetResponse(apdu);
    // Whatever waited for GET RESPONSE is gone once another command comes.
    waiting_.clear();
    switch (apdu[kIns]) {
    case kInsSelect: return Select(apdu);
    case kInsReadBinary: return ReadBinary(apdu);
    case kInsUpdateBinary: return UpdateBinary(apdu);
    case kInsGetChallenge: return GetChallenge(apdu);
    default: return StatusWord(kSwInsNotSupported);
    }
}

// SELECT: P1 0x00 by file identifier (two data bytes, none for the MF);
// P1 0x04 by name, where the empty name (the MF) and the demo application
// are known. Only the demo application has an FCI: it waits for GET
// RESPONSE, announced by 61 xx, as a T=0 card leaves it.
Bytes Card::Select(const Bytes &apdu)
{
    const size_t lc = apdu.size() > kP3 ? apdu[kP3] : 0;
    if (apdu.size() < kData + lc)
        return StatusWord(kSwWrongLength);
    if (apdu[kP1] == 0x04) {
        if (lc == sizeof kDemoAid && std::equal(kDemoAid, kDemoAid + lc, apdu.begin() + kData)) {
            current_.reset();
            waiting_.assign(kDemoFci, kDemoFci + sizeof kDemoFci);
            return StatusWord(static_cast<uint16_t>(kSwBytesAvailable | waiting_.size()));
        }
        if (lc != 0)
            return StatusWord(kSwFileNotFound);
        current_.reset();
        return StatusWord(kSwSuccess);
    }
    if (apdu[kP1] != 0x00)
        return StatusWord(kSwWrongOffset);
    if (lc == 0) {
        current_.reset();
        return StatusWord(kSwSuccess);
    }
    if (lc != 2)
        return StatusWord(kSwWrongLength);
    const uint16_t id = static_cast<uint16_t>(apdu[kData] << 8 | apdu[kData + 1]);
    if (id == kMasterFileId) {
        current_.reset();
        return StatusWord(kSwSuccess);
    }
    if (files_.count(id) == 0)
        return StatusWord(kSwFileNotFound);
    current_ = id;
    return StatusWord(kSwSuccess);
}

// READ BINARY: offset in P1 (low 7 bits) and P2, Le in byte 4 (0 means 256).
Bytes Card::ReadBinary(const Bytes &apdu)
{
    if (apdu.size() != kHeaderLength + 1)
        return StatusWord(kSwWrongLength);
    if (!current_)
        return StatusWord(kSwNoCurrentEf);
    const Bytes &file = files_[*current_];
    const size_t offset = OffsetOf(apdu);
    if (offset > file.size())
        return StatusWord(kSwWrongOffset);
    const size_t wanted = apdu[kP3] == 0 ? 256 : apdu[kP3];
    const size_t n = std::min(wanted, file.size() - offset);
    Bytes answer(file.begin() + static_cast<std::ptrdiff_t>(offset),
                 file.begin() + static_cast<std::ptrdiff_t>(offset + n));
    const Bytes sw = StatusWord(n < wanted ? kSwEndOfFile : kSwSuccess);
    answer.insert(answer.end(), sw.begin(), sw.end());
    return answer;
}

// UPDATE BINARY: offset in P1 and P2, Lc in byte 4, then exactly Lc bytes.
Bytes Card::UpdateBinary(const Bytes &apdu)
{
    if (apdu.size() <= kP3 || apdu.size() != kData + apdu[kP3])
        return StatusWord(kSwWrongLength);
    if (!current_)
        return StatusWord(kSwNoCurrentEf);
    Bytes &file = files_[*current_];
    const size_t offset = OffsetOf(apdu);
    const size_t lc = apdu[kP3];
    if (offset > file.size())
        return StatusWord(kSwWrongOffset);
    if (offset + lc > file.size())
        return StatusWord(kSwNotEnoughRoom);
    std::copy(apdu.begin() + kData, apdu.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
    return StatusWord(kSwSuccess);
}

// GET RESPONSE: Le bytes of what waits, and 61 xx while more is left; a Le
// beyond what waits is answered 6C xx with the count, as T=0 asks.
Bytes Card::GetResponse(const Bytes &apdu)
{
    if (apdu.size() != kHeaderLength + 1)
        return StatusWord(kSwWrongLength);
    if (waiting_.empty())
        return StatusWord(kSwConditionsNotSatisfied);
    const size_t le = LeOf(apdu);
    if (le > waiting_.size())
        return StatusWord(static_cast<uint16_t>(kSwWrongLe | (waiting_.size() & 0xFF)));
    Bytes data(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(le));
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(le));
    if (waiting_.empty())
        return WithStatus(std::move(data), kSwSuccess);
    const uint16_t more = static_cast<uint16_t>(kSwBytesAvailable | (waiting_.size() > 255 ? 0 : waiting_.size()));
    return WithStatus(std::move(data), more);
}

// GET CHALLENGE: exactly kChallengeLength bytes, any other Le is answered
// 6C 08. The bytes follow from a counter so that runs repeat.
Bytes Card::GetChallenge(const Bytes &apdu)
{
    if (apdu.size() != kHeaderLength + 1)
        return StatusWord(kSwWrongLength);
    if (apdu[kP1] != 0 || apdu[kP2] != 0)
        return StatusWord(kSwWrongP1P2);
    if (LeOf(apdu) != kChallengeLength)
        return StatusWord(static_cast<uint16_t>(kSwWrongLe | kChallengeLength));
    ++challenges_;
    Bytes data(kChallengeLength);
    uint32_t x = challenges_ * 2654435761u;
    for (uint8_t &b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return WithStatus(std::move(data), kSwSuccess);
}

std::shared_ptr<Card> MakeDemoCard()
{
    auto card = std::make_shared<Card>();
    card->AddFile(0x0101, Bytes(kDemoText, kDemoText + std::strlen(kDemoText)));
    Bytes counting(32);
    for (size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<uint8_t>(i);
    card->AddFile(0x0102, counting);
    Bytes large(600);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i % 251);
    card->AddFile(0x0103, large);
    return card;
}

}  // namespace sim
