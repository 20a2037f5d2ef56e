// SPDX-License-Identifier: BSD-3-Clause
#include "sim/hostile_reader.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace sim {

namespace {

constexpr size_t kIdentityLength = 24;
constexpr uint32_t kFetchRoom = 512;  // the host's fetch buffer

class SeededSource final : public ChoiceSource {
public:
    explicit SeededSource(uint32_t seed) : generator_(seed) {}
    uint8_t Byte() override { return static_cast<uint8_t>(generator_()); }

private:
    std::mt19937 generator_;
};

class InputSource final : public ChoiceSource {
public:
    InputSource(const uint8_t *data, size_t size) : bytes_(data, data + size) {}
    uint8_t Byte() override { return next_ < bytes_.size() ? bytes_[next_++] : 0; }

private:
    Bytes bytes_;
    size_t next_ = 0;
};

uint32_t Tag(const Bytes &block)
{
    return block[1] | block[2] << 8 | block[3] << 16 | static_cast<uint32_t>(block[4]) << 24;
}

}  // namespace

uint32_t ChoiceSource::Below(uint32_t n)
{
    if (n <= 1)
        return 0;
    uint32_t wide = Byte();
    if (n > 256)
        wide = wide << 8 | Byte();
    return wide % n;
}

std::shared_ptr<ChoiceSource> SeededChoices(uint32_t seed) { return std::make_shared<SeededSource>(seed); }

std::shared_ptr<ChoiceSource> InputChoices(const uint8_t *data, size_t size)
{
    return std::make_shared<InputSource>(data, size);
}

int SenseCodeOf(const Bytes &sense)
{
    uint8_t s[32] = {};
    if (!sense.empty())
        std::memcpy(s, sense.data(), std::min<size_t>(sense.size(), sizeof s));
    const uint8_t responseCode = s[0] & 0x7F;
    if (responseCode == 0x72 || responseCode == 0x73)  // descriptor format
        return (s[1] & 0x0F) << 16 | s[2] << 8 | s[3];
    return (s[2] & 0x0F) << 16 | s[12] << 8 | s[13];
}

bool HostSeesFailure(const HostileCommand &command)
{
    return !command.reached || command.status != 0 || SenseCodeOf(command.sense) != 0;
}

HostileReader::HostileReader(std::shared_ptr<ChoiceSource> choices, uint32_t failPercent) : failPercent_(failPercent)
{
    SetChoices(std::move(choices));
}

void HostileReader::SetChoices(std::shared_ptr<ChoiceSource> choices)
{
    std::lock_guard<std::mutex> guard(lock_);
    choices_ = std::move(choices);
    // Fixed for the source's life: the INQUIRY data comes short by 0 to 36
    // bytes, or INQUIRY fails, now and then.
    inquiryShortBy = cooperative_ || choices_->Percent(50) ? 0 : choices_->Below(37);
    inquiryFails = !cooperative_ && choices_->Percent(10);
}

void HostileReader::SetCooperative(bool cooperative)
{
    std::lock_guard<std::mutex> guard(lock_);
    cooperative_ = cooperative;
    if (cooperative) {
        inquiryShortBy = 0;
        inquiryFails = false;
    }
}

void HostileReader::SetFailPercent(uint32_t percent)
{
    std::lock_guard<std::mutex> guard(lock_);
    failPercent_ = percent;
}

std::vector<HostileCommand> HostileReader::Transcript() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return transcript_;
}

void HostileReader::ClearTranscript()
{
    std::lock_guard<std::mutex> guard(lock_);
    transcript_.clear();
}

// The ways a command fails or seems to: lost in the transport, CHECK
// CONDITION with fixed or descriptor sense, GOOD status with sense data
// nonetheless, CHECK CONDITION without any sense, and BUSY.
Outcome HostileReader::Fault()
{
    switch (choices_->Below(6)) {
    case 0: return Unreachable();
    case 1: {
        const uint8_t key = static_cast<uint8_t>(1 + choices_->Below(15));
        const uint8_t asc = choices_->Byte();
        return CheckCondition(key, asc, choices_->Byte());
    }
    case 2: {
        const uint8_t asc = static_cast<uint8_t>(1 + choices_->Below(255));
        Outcome o = CheckCondition(0, asc, choices_->Byte());
        o.status = 0;
        return o;
    }
    case 3: {
        Outcome o;
        o.status = 2;
        return o;
    }
    case 4: {
        const uint8_t key = static_cast<uint8_t>(1 + choices_->Below(15));
        Outcome o;
        o.status = 2;
        o.sense = Bytes{0x72, key, choices_->Byte(), choices_->Byte(), 0, 0, 0, 0};
        return o;
    }
    default: {
        Outcome o;
        o.status = 8;  // BUSY
        return o;
    }
    }
}

Outcome HostileReader::Identity(uint8_t *data, uint32_t dataLength, Bytes *delivered)
{
    Bytes answer(kReaderId, kReaderId + kIdentityLength);
    if (!cooperative_) {
        switch (choices_->Below(5)) {
        case 0: break;  // the real id
        case 1: answer[choices_->Below(kIdentityLength)] ^= static_cast<uint8_t>(1 + choices_->Below(255)); break;
        case 2: answer.resize(choices_->Below(kIdentityLength)); break;  // short
        case 3: std::fill(answer.begin(), answer.end(), 0); break;
        default: break;
        }
    }
    const uint32_t n = std::min<uint32_t>(dataLength, static_cast<uint32_t>(answer.size()));
    if (data != nullptr && n != 0)
        std::memcpy(data, answer.data(), n);
    delivered->assign(answer.begin(), answer.begin() + n);
    return Good(n);
}

Outcome HostileReader::Status(uint8_t *data, uint32_t dataLength, Bytes *delivered)
{
    // Choices are drawn in a fixed order (seed files depend on it): length,
    // SW1, SW2, tag, then whether the block comes short.
    const uint8_t length = choices_->Byte();
    const uint8_t sw1 = choices_->Byte();
    const uint8_t sw2 = choices_->Byte();
    Bytes block = StatusBlock(length, 0, static_cast<uint16_t>(sw1 << 8 | sw2));
    uint32_t tag = 0;
    switch (choices_->Below(6)) {
    case 0: tag = kTagSw; break;
    case 1:
    case 2: tag = kTagData; break;
    case 3: tag = kTagSw ^ (1u << choices_->Below(32)); break;          // one bit off
    case 4: tag = kTagData ^ (0xFFu << 8 * choices_->Below(4)); break;  // one byte off
    default:
        for (int i = 0; i < 4; ++i)
            tag = tag << 8 | choices_->Byte();
    }
    for (int i = 0; i < 4; ++i)
        block[1 + i] = static_cast<uint8_t>(tag >> 8 * i);
    if (choices_->Percent(15))
        block.resize(choices_->Below(7));  // fewer than the 7 bytes asked for
    lastAnnounced_ = block.empty() ? 0 : block[0];
    if (block.size() >= 5 && Tag(block) != kTagData)
        lastAnnounced_ = 0;
    const uint32_t n = std::min<uint32_t>(dataLength, static_cast<uint32_t>(block.size()));
    if (data != nullptr && n != 0)
        std::memcpy(data, block.data(), n);
    delivered->assign(block.begin(), block.begin() + n);
    return Good(n);
}

Outcome HostileReader::Fetch(uint8_t *data, uint32_t dataLength, Bytes *delivered)
{
    uint32_t count = lastAnnounced_;
    switch (choices_->Below(4)) {
    case 0: break;                                                    // as announced
    case 1: count = choices_->Below(count + 1); break;                // fewer
    case 2: count += choices_->Below(kFetchRoom - count + 1); break;  // more
    default: count = choices_->Below(kFetchRoom + 1); break;          // anything
    }
    const uint8_t base = choices_->Byte();
    const uint8_t step = static_cast<uint8_t>(choices_->Byte() | 1);
    Bytes bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(base + i * step);
    const uint32_t n = std::min<uint32_t>(dataLength, count);
    if (data != nullptr && n != 0)
        std::memcpy(data, bytes.data(), n);
    delivered->assign(bytes.begin(), bytes.begin() + n);
    return Good(n);
}

Outcome HostileReader::Handle(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data,
                              uint32_t dataLength)
{
    std::lock_guard<std::mutex> guard(lock_);
    HostileCommand command;
    command.cdb.assign(cdb, cdb + cdbLength);
    const bool identity = cdbLength == 12 && cdb[0] == 0xEE;
    const bool tunnel = cdbLength == 12 && cdb[0] == kTunnelOpcode;
    Outcome outcome;
    if (!(identity && cooperative_) && (identity || tunnel) && choices_->Percent(failPercent_)) {
        outcome = Fault();
        // A failed command may still have put bytes into the buffer.
        if (outcome.reached && direction == 1 && data != nullptr && dataLength != 0 && choices_->Percent(50)) {
            const uint32_t n = choices_->Below(dataLength + 1);
            for (uint32_t i = 0; i < n; ++i)
                data[i] = choices_->Byte();
            command.delivered.assign(data, data + n);
            outcome.transferred = n;
        }
    } else if (identity) {
        outcome = Identity(data, dataLength, &command.delivered);
    } else if (tunnel && (cdb[1] == kTunnelReset || cdb[1] == kTunnelSend)) {
        outcome = Good(cdb[1] == kTunnelSend ? dataLength : 0);
    } else if (tunnel && cdb[1] == kTunnelStatus && direction == 1) {
        outcome = Status(data, dataLength, &command.delivered);
    } else if (tunnel && cdb[1] == kTunnelFetch && direction == 1) {
        outcome = Fetch(data, dataLength, &command.delivered);
    } else {
        outcome = Reader::Handle(cdb, cdbLength, direction, data, dataLength);
    }
    command.reached = outcome.reached;
    command.status = outcome.status;
    command.sense = outcome.sense;
    transcript_.push_back(std::move(command));
    return outcome;
}

}  // namespace sim
