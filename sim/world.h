// SPDX-License-Identifier: BSD-3-Clause
// The devices attached to the simulated machine, by position: the physical
// drive number for pass-through, the device index of the mass-storage access
// library, the probe number for ASPI.
#ifndef TALVEN_SIM_WORLD_H
#define TALVEN_SIM_WORLD_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "sim/reader.h"
#include "sim/scsi_device.h"

namespace sim {

class World {
public:
    void Attach(unsigned position, std::shared_ptr<Device> device);
    void Detach(unsigned position);
    std::shared_ptr<Device> At(unsigned position) const;
    std::map<unsigned, std::shared_ptr<Device>> Devices() const;
    // Whether the device is attached now (at any position).
    bool Holds(const Device &device) const;

    // Devices that come and go without being detached: a position for
    // which `plugged` says false is empty while it says so (At and Devices
    // leave it out, commands to it on an open handle fail as unplugged).
    void FollowPlugs(std::function<bool(unsigned position)> plugged);
    // Counts every attach and detach; also changes when a position below
    // 32 is unplugged or plugged in again (FollowPlugs).
    uint64_t Generation() const;

private:
    bool Plugged(unsigned position) const;  // with lock_ held

    mutable std::mutex lock_;
    std::function<bool(unsigned)> plugged_;
    std::map<unsigned, std::shared_ptr<Device>> devices_;
    uint64_t generation_ = 0;
};

}  // namespace sim

#endif
