// SPDX-License-Identifier: BSD-3-Clause
// The devices attached to the simulated machine, by position: the physical
// drive number for pass-through, the device index of the mass-storage access
// library, the probe number for ASPI.
#ifndef TALVEN_SIM_WORLD_H
#define TALVEN_SIM_WORLD_H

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

private:
    mutable std::mutex lock_;
    std::map<unsigned, std::shared_ptr<Device>> devices_;
};

} // namespace sim

#endif
