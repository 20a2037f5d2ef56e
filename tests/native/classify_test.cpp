// SPDX-License-Identifier: BSD-3-Clause
// The transport core's classifier of SCSI command outcomes: status byte x
// sense format x host state, and the sense decoder on its own.
#include <gtest/gtest.h>

#include <vector>

#include "transport/classify.h"
#include "transport/core.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixed format (response code 0x70): key in byte 2, ASC 12, ASCQ 13.
Bytes Fixed(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t responseCode = 0x70)
{
    Bytes s(18, 0);
    s[0] = responseCode;
    s[2] = key;
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

// Descriptor format (0x72): key in byte 1, ASC 2, ASCQ 3.
Bytes Descriptor(uint8_t key, uint8_t asc, uint8_t ascq, uint8_t responseCode = 0x72)
{
    return Bytes{responseCode, key, asc, ascq, 0, 0, 0, 0};
}

struct Case {
    const char *name;
    HostState host;
    uint8_t status;
    Bytes sense;
    CommandOutcome outcome;
    int senseCode;
};

const Case kCases[] = {
    {"good", HostState::Completed, kScsiStatusGood, {}, CommandOutcome::Done, 0},
    {"good, zero sense bytes", HostState::Completed, kScsiStatusGood, Bytes(18, 0), CommandOutcome::Done, 0},
    {"check condition, fixed sense", HostState::Completed, kScsiStatusCheckCondition, Fixed(5, 0x20, 0),
     CommandOutcome::CheckCondition, 0x052000},
    {"check condition, deferred fixed sense", HostState::Completed, kScsiStatusCheckCondition, Fixed(6, 0x29, 1, 0x71),
     CommandOutcome::CheckCondition, 0x062901},
    {"check condition, fixed sense with the valid bit", HostState::Completed, kScsiStatusCheckCondition,
     Fixed(0x25, 0x24, 0, 0xF0), CommandOutcome::CheckCondition, 0x052400},
    {"check condition, descriptor sense", HostState::Completed, kScsiStatusCheckCondition, Descriptor(5, 0x20, 0),
     CommandOutcome::CheckCondition, 0x052000},
    {"check condition, deferred descriptor sense", HostState::Completed, kScsiStatusCheckCondition,
     Descriptor(2, 0x3A, 0, 0x73), CommandOutcome::CheckCondition, 0x023A00},
    {"check condition without sense",
     HostState::Completed,
     kScsiStatusCheckCondition,
     {},
     CommandOutcome::DeviceStatus,
     0},
    {"check condition, sense of zeros", HostState::Completed, kScsiStatusCheckCondition, Fixed(0, 0, 0),
     CommandOutcome::DeviceStatus, 0},
    // Only what the length covers is read: ASC and ASCQ lie beyond it.
    {"check condition, fixed sense cut after the key", HostState::Completed, kScsiStatusCheckCondition,
     Bytes{0x70, 0, 0x05}, CommandOutcome::CheckCondition, 0x050000},
    {"check condition, descriptor sense cut after the key", HostState::Completed, kScsiStatusCheckCondition,
     Bytes{0x72, 0x0B}, CommandOutcome::CheckCondition, 0x0B0000},
    {"busy", HostState::Completed, kScsiStatusBusy, {}, CommandOutcome::DeviceStatus, 0},
    {"reservation conflict", HostState::Completed, kScsiStatusReservationConflict, {}, CommandOutcome::DeviceStatus, 0},
    {"task set full", HostState::Completed, kScsiStatusTaskSetFull, {}, CommandOutcome::DeviceStatus, 0},
    {"busy with sense", HostState::Completed, kScsiStatusBusy, Descriptor(0x0B, 0x47, 0),
     CommandOutcome::CheckCondition, 0x0B4700},
    {"good status with sense nonetheless", HostState::Completed, kScsiStatusGood, Fixed(1, 0x17, 0),
     CommandOutcome::CheckCondition, 0x011700},
    {"host failed", HostState::Failed, kScsiStatusGood, {}, CommandOutcome::TransportError, 0},
    {"host failed, device sense came through", HostState::Failed, kScsiStatusGood, Fixed(6, 0x28, 0),
     CommandOutcome::CheckCondition, 0x062800},
    {"timed out", HostState::TimedOut, kScsiStatusGood, {}, CommandOutcome::TimedOut, 0},
    {"timed out, stale sense ignored", HostState::TimedOut, kScsiStatusGood, Fixed(6, 0x28, 0),
     CommandOutcome::TimedOut, 0},
    {"no device", HostState::NoDevice, kScsiStatusBusy, {}, CommandOutcome::NotSent, 0},
    {"not sent", HostState::NotSent, kScsiStatusGood, Fixed(5, 0x20, 0), CommandOutcome::NotSent, 0},
};

TEST(Classifier, EachCombinationOfHostStateStatusAndSense)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const CommandFacts facts{c.host, NotSentReason::SystemRefused, 42, c.status, c.sense.data(), c.sense.size(),
                                 512};
        const CommandResult r = ClassifyCommand(facts);
        EXPECT_EQ(r.Outcome, c.outcome);
        EXPECT_EQ(SenseCodeOf(r), c.senseCode);
        EXPECT_EQ(r.OsError, 42u);
        const bool completed = r.Outcome == CommandOutcome::Done || r.Outcome == CommandOutcome::CheckCondition ||
            r.Outcome == CommandOutcome::DeviceStatus;
        // Bytes moved and the status byte are told only of a command the device ended.
        EXPECT_EQ(r.BytesTransferred, completed ? 512u : 0u);
        EXPECT_EQ(r.ScsiStatus, completed ? c.status : 0);
        const NotSentReason reason = c.host == HostState::NotSent ? NotSentReason::SystemRefused
            : c.host == HostState::NoDevice                       ? NotSentReason::NoDevice
                                                                  : NotSentReason::None;
        EXPECT_EQ(r.Reason, reason);
    }
}

TEST(Classifier, SenseCodeOfARecordReadsEitherFormat)
{
    DeviceRecord record{};
    const Bytes descriptor = Descriptor(5, 0x20, 0);
    std::copy(descriptor.begin(), descriptor.end(), record.SenseData);
    // Read as fixed format, 72/05/20/00 would be "no sense".
    EXPECT_EQ(OD_GetSenseCode(&record), 0x052000);
    record = DeviceRecord{};
    const Bytes fixed = Fixed(0x06, 0x29, 0x01);
    std::copy(fixed.begin(), fixed.end(), record.SenseData);
    EXPECT_EQ(OD_GetSenseCode(&record), 0x062901);
}

TEST(Classifier, NoSenseBytesDecodeAsNoSense)
{
    const SenseCodes none = DecodeSense(nullptr, 18);
    EXPECT_EQ(none.Key | none.Asc | none.Ascq, 0);
    const uint8_t one = 0x72;
    const SenseCodes cut = DecodeSense(&one, 1);
    EXPECT_EQ(cut.Key | cut.Asc | cut.Ascq, 0);
}

}  // namespace
