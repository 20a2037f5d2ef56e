// SPDX-License-Identifier: BSD-3-Clause
#include "sim/world.h"

namespace sim {

void World::Attach(unsigned position, std::shared_ptr<Device> device)
{
    std::lock_guard<std::mutex> guard(lock_);
    devices_[position] = std::move(device);
    ++generation_;
}

void World::Detach(unsigned position)
{
    std::lock_guard<std::mutex> guard(lock_);
    devices_.erase(position);
    ++generation_;
}

uint64_t World::Generation() const
{
    std::lock_guard<std::mutex> guard(lock_);
    uint64_t unplugged = 0;  // one bit a position
    if (plugged_) {
        for (const auto &entry : devices_) {
            if (entry.first < 32 && !Plugged(entry.first))
                unplugged |= uint64_t{1} << entry.first;
        }
    }
    return generation_ << 32 | unplugged;
}

void World::FollowPlugs(std::function<bool(unsigned position)> plugged)
{
    std::lock_guard<std::mutex> guard(lock_);
    plugged_ = std::move(plugged);
}

bool World::Plugged(unsigned position) const { return !plugged_ || plugged_(position); }

std::shared_ptr<Device> World::At(unsigned position) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = devices_.find(position);
    return it == devices_.end() || !Plugged(position) ? nullptr : it->second;
}

std::map<unsigned, std::shared_ptr<Device>> World::Devices() const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!plugged_)
        return devices_;
    std::map<unsigned, std::shared_ptr<Device>> plugged;
    for (const auto &entry : devices_) {
        if (Plugged(entry.first))
            plugged.insert(entry);
    }
    return plugged;
}

bool World::Holds(const Device &device) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto &entry : devices_) {
        if (entry.second.get() == &device)
            return Plugged(entry.first);
    }
    return false;
}

}  // namespace sim
