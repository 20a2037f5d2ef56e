// SPDX-License-Identifier: BSD-3-Clause
// A reader that answers the identity command and the card tunnel with
// whatever its choice source says: random status blocks with every length
// and tag, fetches that deliver fewer or more bytes than announced, commands
// that fail in the transport or with sense data (or report CHECK CONDITION
// without any, or BUSY), identity answers that differ in one byte or come short,
// INQUIRY data shorter than asked. It keeps a transcript of what it did so
// that a test can work out what the host should have made of it.
#ifndef TALVEN_SIM_HOSTILE_READER_H
#define TALVEN_SIM_HOSTILE_READER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/reader.h"

namespace sim {

// Where a hostile device's choices come from.
class ChoiceSource {
public:
    virtual ~ChoiceSource() = default;
    virtual uint8_t Byte() = 0;
    // 0 .. n - 1 (n >= 1).
    uint32_t Below(uint32_t n);
    bool Percent(uint32_t percent) { return Below(100) < percent; }
};

// A seeded generator.
std::shared_ptr<ChoiceSource> SeededChoices(uint32_t seed);
// The bytes of a fuzzer's input in order, then zeros.
std::shared_ptr<ChoiceSource> InputChoices(const uint8_t *data, size_t size);

// One command as the hostile reader handled it.
struct HostileCommand {
    Bytes cdb;
    bool reached = true;  // false: it failed in the transport
    uint8_t status = 0;   // SCSI status
    Bytes sense;          // sense data sent back (may be empty)
    Bytes delivered;      // data bytes put into the host's buffer
};

class HostileReader : public Reader {
public:
    // failPercent: how often a command fails in one of the four ways.
    explicit HostileReader(std::shared_ptr<ChoiceSource> choices, uint32_t failPercent = 10);

    // Replaces the choice source (for a fuzzer: one per input). With
    // cooperative set, the identity command and INQUIRY are answered as a
    // plain reader does, so the reader can be opened; the tunnel stays
    // hostile.
    void SetChoices(std::shared_ptr<ChoiceSource> choices);
    void SetCooperative(bool cooperative);
    void SetFailPercent(uint32_t percent);

    std::vector<HostileCommand> Transcript() const;
    void ClearTranscript();

protected:
    Outcome Handle(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data,
                   uint32_t dataLength) override;

private:
    Outcome Fault();
    Outcome Identity(uint8_t *data, uint32_t dataLength, Bytes *delivered);
    Outcome Status(uint8_t *data, uint32_t dataLength, Bytes *delivered);
    Outcome Fetch(uint8_t *data, uint32_t dataLength, Bytes *delivered);

    mutable std::mutex lock_;  // the transcript and the settings
    std::shared_ptr<ChoiceSource> choices_;
    uint32_t failPercent_;
    bool cooperative_ = false;
    uint8_t lastAnnounced_ = 0;  // ResponseLength of the last status block
    std::vector<HostileCommand> transcript_;
};

// A sense code as the host computes it: SK * 65536 + ASC * 256 + ASCQ from
// the first 32 sense bytes in fixed or descriptor format (0 when there are
// none).
int SenseCodeOf(const Bytes &sense);
// Whether the host's transport reports the command as failed: not
// delivered, a status other than GOOD, or a non-zero sense code.
bool HostSeesFailure(const HostileCommand &command);

}  // namespace sim

#endif
