// SPDX-License-Identifier: BSD-3-Clause
// A simulated SCSI world: devices that answer commands the way a USB
// mass-storage disk or a card reader would, recording every command they
// receive so that tests can state the exact bytes they expect.
#ifndef TALVEN_SIM_SCSI_DEVICE_H
#define TALVEN_SIM_SCSI_DEVICE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// One command as a device received it.
struct ReceivedCommand {
    std::vector<uint8_t> cdb;
    uint8_t direction = 0;  // 1: to the host, 0: to the device
    uint32_t dataLength = 0;
    std::vector<uint8_t> dataOut;  // the bytes sent, for direction 0
};

// How a command ended.
struct Outcome {
    bool reached = true;         // false: the transport could not deliver it
    uint8_t status = 0;          // SCSI status: 0 GOOD, 2 CHECK CONDITION
    std::vector<uint8_t> sense;  // fixed-format sense data, when any
    uint32_t transferred = 0;    // data bytes moved
};

Outcome Good(uint32_t transferred = 0);
Outcome CheckCondition(uint8_t senseKey, uint8_t asc, uint8_t ascq = 0);
Outcome Unreachable();

// The text fields of standard INQUIRY data (space-padded when shorter).
struct Identity {
    std::string vendor = "SIMDISK ";
    std::string product = "Plain disk      ";
    std::string revision = "1.00";
};

class Device {
public:
    explicit Device(Identity identity) : identity_(std::move(identity)) {}
    virtual ~Device() = default;
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // Carries out a command: data holds dataLength bytes (filled for
    // direction 1, read for direction 0). Thread-safe; records the command.
    Outcome Execute(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data, uint32_t dataLength);

    std::vector<ReceivedCommand> Log() const;
    void ClearLog();
    const Identity &GetIdentity() const { return identity_; }

    // Faults, scripted by tests.
    bool inquiryFails = false;    // INQUIRY ends in CHECK CONDITION
    bool unreachable = false;     // every command fails in the transport
    uint32_t inquiryShortBy = 0;  // INQUIRY delivers this many bytes fewer

protected:
    // Commands other than INQUIRY; called with the device lock held.
    virtual Outcome Handle(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data, uint32_t dataLength);

private:
    Outcome Inquiry(uint8_t *data, uint32_t dataLength);

    Identity identity_;
    mutable std::mutex lock_;
    std::vector<ReceivedCommand> log_;
};

// A plain disk: INQUIRY, and CHECK CONDITION (ILLEGAL REQUEST, invalid
// command operation code) for everything else, vendor opcodes included.
class Disk : public Device {
public:
    Disk() : Device(Identity{}) {}
    explicit Disk(Identity identity) : Device(std::move(identity)) {}
};

}  // namespace sim

#endif
