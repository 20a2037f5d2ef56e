// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/reader_disk.h"

#include <algorithm>
#include <cstring>

namespace gadget {
namespace {

// Operation codes of the command set (SCSI Primary and Block Commands).
enum : uint8_t {
    kTestUnitReady = 0x00,
    kRequestSense = 0x03,
    kInquiry = 0x12,
    kModeSense6 = 0x1A,
    kStartStopUnit = 0x1B,
    kPreventAllowRemoval = 0x1E,
    kReadCapacity10 = 0x25,
    kRead10 = 0x28,
    kWrite10 = 0x2A,
    kSynchronizeCache10 = 0x35,
    kModeSense10 = 0x5A,
    kReaderIdentity = 0xEE,
    kReaderTunnel = 0xFE,
};

// Sense keys and additional sense codes used here.
constexpr uint8_t kIllegalRequest = 0x05;
constexpr uint8_t kInvalidOpcode = 0x20;
constexpr uint8_t kLbaOutOfRange = 0x21;
constexpr uint8_t kInvalidFieldInCdb = 0x24;

constexpr size_t kFixedSenseLength = 18;
constexpr size_t kVendorCdbLength = 12;  // the reader's own commands

uint32_t Be16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
        p[3];
}
void PutBe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The CDB size of an operation code's group (SAM: bits 5..7).
size_t GroupLength(uint8_t opcode)
{
    switch (opcode >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 0;  // vendor groups: the command says
    }
}

Intent In(uint32_t length) { return length == 0 ? Intent{} : Intent{Intent::In, length}; }
Intent Out(uint32_t length) { return length == 0 ? Intent{} : Intent{Intent::Out, length}; }

// READ(10) and WRITE(10) inside the medium, as (first block, blocks).
bool InRange(const uint8_t *cdb, uint32_t blocks)
{
    const uint64_t first = Be32(cdb + 2);
    const uint64_t count = Be16(cdb + 7);
    return count != 0 && first + count <= blocks;
}

}  // namespace

ReaderDisk::ReaderDisk(std::shared_ptr<sim::Reader> reader)
    : reader_(std::move(reader)), medium_(static_cast<size_t>(kBlocks) * kBlockSize, 0)
{}

Intent ReaderDisk::IntentOf(const uint8_t *cdb, size_t length) const
{
    if (length == 0)
        return {};
    const uint8_t opcode = cdb[0];
    const size_t needed = GroupLength(opcode);
    if (needed != 0 && length < needed)
        return {};
    switch (opcode) {
    case kRequestSense: return In(cdb[4]);
    case kInquiry: return (cdb[1] & 0x01) != 0 || cdb[2] != 0 ? Intent{} : In(Be16(cdb + 3));
    case kModeSense6: return In(cdb[4]);
    case kModeSense10: return In(Be16(cdb + 7));
    case kReadCapacity10: return In(8);
    case kRead10: return InRange(cdb, kBlocks) ? In(Be16(cdb + 7) * kBlockSize) : Intent{};
    case kWrite10: return InRange(cdb, kBlocks) ? Out(Be16(cdb + 7) * kBlockSize) : Intent{};
    case kReaderIdentity: return length == kVendorCdbLength ? In(cdb[6]) : Intent{};
    case kReaderTunnel:
        if (length != kVendorCdbLength)
            return {};
        switch (cdb[1]) {
        case sim::kTunnelSend: return Out(512);
        case sim::kTunnelStatus: return In(7);
        case sim::kTunnelFetch: return In(512);
        default: return {};
        }
    default: return {};
    }
}

Result ReaderDisk::Execute(const uint8_t *cdb, size_t length, uint8_t *data)
{
    const Intent intent = IntentOf(cdb, length);
    const size_t needed = length == 0 ? 1 : GroupLength(cdb[0]);
    if (needed != 0 && length < needed) {
        std::memset(sense_, 0, sizeof sense_);
        return Fail(kIllegalRequest, kInvalidOpcode);
    }
    if (cdb[0] == kRequestSense)
        return RequestSense(cdb, data);
    std::memset(sense_, 0, sizeof sense_);  // the sense of a command lasts until the next one
    switch (cdb[0]) {
    case kTestUnitReady:
    case kStartStopUnit:
    case kPreventAllowRemoval:
    case kSynchronizeCache10: return Result{true, 0, false};
    case kModeSense6: return ModeSense(false, intent.length, data);
    case kModeSense10: return ModeSense(true, intent.length, data);
    case kReadCapacity10: return ReadCapacity(data);
    case kRead10:
    case kWrite10:
        if (intent.direction == Intent::None)
            return Fail(kIllegalRequest, kLbaOutOfRange);
        return Transfer(cdb, cdb[0] == kWrite10, data);
    case kInquiry:
        if (intent.direction == Intent::None && ((cdb[1] & 0x01) != 0 || cdb[2] != 0))
            return Fail(kIllegalRequest, kInvalidFieldInCdb);  // no vital product data pages
        return Model(cdb, length, intent, data);
    default: return Model(cdb, length, intent, data);
    }
}

void ReaderDisk::SetSense(uint8_t key, uint8_t asc, uint8_t ascq)
{
    std::memset(sense_, 0, sizeof sense_);
    sense_[0] = 0x70;  // current error, fixed format
    sense_[2] = key;
    sense_[7] = kFixedSenseLength - 8;
    sense_[12] = asc;
    sense_[13] = ascq;
}

Result ReaderDisk::Fail(uint8_t key, uint8_t asc, uint8_t ascq)
{
    SetSense(key, asc, ascq);
    return Result{false, 0, false};
}

Result ReaderDisk::RequestSense(const uint8_t *cdb, uint8_t *data)
{
    uint8_t sense[kFixedSenseLength] = {};
    if (sense_[0] != 0) {
        std::memcpy(sense, sense_, sizeof sense);
    } else {
        sense[0] = 0x70;  // no sense
        sense[7] = kFixedSenseLength - 8;
    }
    std::memset(sense_, 0, sizeof sense_);
    const uint32_t n = std::min<uint32_t>(cdb[4], sizeof sense);
    if (n != 0)  // an allocation length of 0 comes with no buffer
        std::memcpy(data, sense, n);
    return Result{true, n, false};
}

// A header only: no block descriptors, no pages, not write-protected.
Result ReaderDisk::ModeSense(bool ten, uint32_t allocation, uint8_t *data)
{
    uint8_t header[8] = {};
    size_t size = 4;
    if (ten) {
        size = 8;
        header[1] = 6;  // mode data length: the bytes after this field
    } else {
        header[0] = 3;
    }
    const uint32_t n = std::min<uint32_t>(allocation, static_cast<uint32_t>(size));
    if (n != 0)
        std::memcpy(data, header, n);
    return Result{true, n, false};
}

Result ReaderDisk::ReadCapacity(uint8_t *data)
{
    PutBe32(data, kBlocks - 1);  // last logical block address
    PutBe32(data + 4, kBlockSize);
    return Result{true, 8, false};
}

Result ReaderDisk::Transfer(const uint8_t *cdb, bool write, uint8_t *data)
{
    const size_t at = static_cast<size_t>(Be32(cdb + 2)) * kBlockSize;
    const size_t n = static_cast<size_t>(Be16(cdb + 7)) * kBlockSize;
    if (write) {
        std::memcpy(medium_.data() + at, data, n);
        return Result{true, 0, false};
    }
    std::memcpy(data, medium_.data() + at, n);
    return Result{true, static_cast<uint32_t>(n), false};
}

// INQUIRY, the identity command, the tunnel and everything unknown: the
// simulated reader's answers.
Result ReaderDisk::Model(const uint8_t *cdb, size_t length, Intent intent, uint8_t *data)
{
    const uint8_t direction = intent.direction == Intent::Out ? 0 : 1;
    const sim::Outcome o = reader_->Execute(cdb, length, direction, intent.length != 0 ? data : nullptr, intent.length);
    if (!o.reached)
        return Result{false, 0, true};
    if (o.status != 0) {
        std::memset(sense_, 0, sizeof sense_);
        std::memcpy(sense_, o.sense.data(), std::min(o.sense.size(), sizeof sense_));
        if (sense_[0] == 0)
            SetSense(kIllegalRequest, kInvalidOpcode, 0);
        return Result{false, 0, false};
    }
    const uint32_t produced = intent.direction == Intent::In ? std::min(o.transferred, intent.length) : 0;
    return Result{true, produced, false};
}

}  // namespace gadget
