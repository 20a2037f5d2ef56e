// SPDX-License-Identifier: BSD-3-Clause
// The reader as the USB device's SCSI unit: a small removable disk that
// answers what a host sends when it enumerates and uses a mass-storage
// device, in front of the simulated reader (sim/reader.h), which answers
// INQUIRY, the identity command, the card tunnel and everything unknown.
#ifndef TALVEN_GADGET_READER_DISK_H
#define TALVEN_GADGET_READER_DISK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/reader.h"

namespace gadget {

// What the device means to move for a command: the direction and the most
// bytes (the exact count for fixed-size transfers).
struct Intent {
    enum Direction { None, In, Out } direction = None;
    uint32_t length = 0;
};

struct Result {
    bool passed = false;
    uint32_t produced = 0;  // data-in bytes written, at most the intent's length
    bool lost = false;      // the model could not carry the command at all
};

class ReaderDisk {
public:
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kBlocks = 64;

    explicit ReaderDisk(std::shared_ptr<sim::Reader> reader);

    Intent IntentOf(const uint8_t *cdb, size_t length) const;
    // Carries out a command: for Intent::Out, data holds the intent's
    // length in bytes received; for Intent::In, data has room for it.
    Result Execute(const uint8_t *cdb, size_t length, uint8_t *data);
    // A failure outside the command set (a scripted fault): the sense the
    // next REQUEST SENSE reports.
    void SetSense(uint8_t key, uint8_t asc, uint8_t ascq);

    sim::Reader &Reader() { return *reader_; }

private:
    Result Fail(uint8_t key, uint8_t asc, uint8_t ascq = 0);
    Result RequestSense(const uint8_t *cdb, uint8_t *data);
    Result ModeSense(bool ten, uint32_t allocation, uint8_t *data);
    Result ReadCapacity(uint8_t *data);
    Result Transfer(const uint8_t *cdb, bool write, uint8_t *data);
    Result Model(const uint8_t *cdb, size_t length, Intent intent, uint8_t *data);

    std::shared_ptr<sim::Reader> reader_;
    std::vector<uint8_t> medium_;
    uint8_t sense_[18] = {};  // of the last failed command, until reported
};

}  // namespace gadget

#endif
