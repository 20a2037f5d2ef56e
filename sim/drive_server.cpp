// SPDX-License-Identifier: BSD-3-Clause
#include "sim/drive_server.h"

#include <algorithm>
#include <cstring>

namespace sim {

int DriveServer::Open(unsigned drive)
{
    auto device = world_.At(drive);
    if (!device)
        return -1;
    std::lock_guard<std::mutex> guard(lock_);
    const int id = next_++;
    open_[id] = std::move(device);
    ++total_;
    return id;
}

bool DriveServer::Attached(const Device &device) const { return world_.Holds(device); }

bool DriveServer::Execute(int openId, platform::ScsiExchange &x)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = open_.find(openId);
        if (it == open_.end())
            return false;
        device = it->second;
    }
    // Unplugged (detached, or its position empty for now): the system
    // reports the device gone, and it receives nothing.
    if (!Attached(*device)) {
        x.error = ERROR_DEVICE_NOT_CONNECTED;
        return false;
    }
    const Outcome outcome = device->Execute(x.cdb, x.cdbLength, x.direction, x.data, x.dataLength);
    if (!outcome.reached) {
        // A device no longer attached is unplugged, as the system reports
        // it; one still attached failed in the transport.
        x.error = Attached(*device) ? ERROR_IO_DEVICE : ERROR_DEVICE_NOT_CONNECTED;
        return false;
    }
    x.scsiStatus = outcome.status;
    x.transferred = outcome.transferred;
    const size_t senseBytes = x.sense != nullptr ? std::min<size_t>(x.senseLength, outcome.sense.size()) : 0;
    if (senseBytes > 0)
        std::memcpy(x.sense, outcome.sense.data(), senseBytes);
    x.senseReturned = static_cast<int32_t>(senseBytes);
    return true;
}

void DriveServer::Close(int openId)
{
    std::lock_guard<std::mutex> guard(lock_);
    open_.erase(openId);
}

int DriveServer::OpenCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(open_.size());
}

int DriveServer::TotalOpens() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return total_;
}

}  // namespace sim
