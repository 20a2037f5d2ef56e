// SPDX-License-Identifier: BSD-3-Clause
#include "sim/world.h"

namespace sim {

void World::Attach(unsigned position, std::shared_ptr<Device> device)
{
    std::lock_guard<std::mutex> guard(lock_);
    devices_[position] = std::move(device);
}

void World::Detach(unsigned position)
{
    std::lock_guard<std::mutex> guard(lock_);
    devices_.erase(position);
}

std::shared_ptr<Device> World::At(unsigned position) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = devices_.find(position);
    return it == devices_.end() ? nullptr : it->second;
}

std::map<unsigned, std::shared_ptr<Device>> World::Devices() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return devices_;
}

} // namespace sim
