// SPDX-License-Identifier: BSD-3-Clause
#include "transport/classify.h"

namespace {

constexpr uint8_t kResponseCodeMask = 0x7F;
constexpr uint8_t kDescriptorCurrent = 0x72;
constexpr uint8_t kDescriptorDeferred = 0x73;

uint8_t ByteAt(const uint8_t *bytes, size_t length, size_t index) { return index < length ? bytes[index] : 0; }

bool HasCode(const SenseCodes &sense) { return sense.Key != 0 || sense.Asc != 0 || sense.Ascq != 0; }

}  // namespace

SenseCodes DecodeSense(const uint8_t *sense, size_t length)
{
    if (sense == nullptr || length == 0)
        return SenseCodes{0, 0, 0};
    const uint8_t responseCode = sense[0] & kResponseCodeMask;
    if (responseCode == kDescriptorCurrent || responseCode == kDescriptorDeferred) {
        return SenseCodes{static_cast<uint8_t>(ByteAt(sense, length, 1) & 0x0F), ByteAt(sense, length, 2),
                          ByteAt(sense, length, 3)};
    }
    // Fixed format; the flag bits of byte 2 (filemark, EOM, ILI) are not part of the key.
    return SenseCodes{static_cast<uint8_t>(ByteAt(sense, length, 2) & 0x0F), ByteAt(sense, length, 12),
                      ByteAt(sense, length, 13)};
}

CommandResult ClassifyCommand(const CommandFacts &facts)
{
    const SenseCodes sense = DecodeSense(facts.Sense, facts.SenseLength);
    switch (facts.Host) {
    case HostState::Completed: break;
    case HostState::Failed:
        // Sense left behind still says the device refused the command.
        if (HasCode(sense))
            break;
        return CommandFailed(CommandOutcome::TransportError, facts.OsError);
    case HostState::NotSent: return CommandNotSent(facts.Reason, facts.OsError);
    case HostState::NoDevice: return CommandNotSent(NotSentReason::NoDevice, facts.OsError);
    case HostState::TimedOut: return CommandFailed(CommandOutcome::TimedOut, facts.OsError);
    }
    CommandResult result = CommandDone(facts.Transferred);
    result.ScsiStatus = facts.Status;
    result.OsError = facts.OsError;
    if (HasCode(sense)) {
        result.Outcome = CommandOutcome::CheckCondition;
        result.SenseKey = sense.Key;
        result.Asc = sense.Asc;
        result.Ascq = sense.Ascq;
    } else if (facts.Status != kScsiStatusGood) {
        result.Outcome = CommandOutcome::DeviceStatus;
    }
    return result;
}
