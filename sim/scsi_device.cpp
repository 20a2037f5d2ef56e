// SPDX-License-Identifier: BSD-3-Clause
#include "sim/scsi_device.h"

#include <algorithm>
#include <cstring>

namespace sim {

Outcome Good(uint32_t transferred)
{
    Outcome o;
    o.transferred = transferred;
    return o;
}

Outcome CheckCondition(uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    Outcome o;
    o.status = 2;
    o.sense.assign(18, 0);
    o.sense[0] = 0x70;  // current error, fixed format
    o.sense[2] = senseKey;
    o.sense[7] = 10;  // additional sense length
    o.sense[12] = asc;
    o.sense[13] = ascq;
    return o;
}

Outcome Unreachable()
{
    Outcome o;
    o.reached = false;
    return o;
}

Outcome Device::Execute(const uint8_t *cdb, size_t cdbLength, uint8_t direction, uint8_t *data, uint32_t dataLength)
{
    std::lock_guard<std::mutex> guard(lock_);
    ReceivedCommand received;
    received.cdb.assign(cdb, cdb + cdbLength);
    received.direction = direction;
    received.dataLength = dataLength;
    if (direction == 0 && data != nullptr)
        received.dataOut.assign(data, data + dataLength);
    log_.push_back(std::move(received));

    if (unreachable)
        return Unreachable();
    if (cdbLength >= 6 && cdb[0] == 0x12)
        return inquiryFails ? CheckCondition(0x05, 0x24) : Inquiry(data, dataLength);
    return Handle(cdb, cdbLength, direction, data, dataLength);
}

Outcome Device::Handle(const uint8_t *, size_t, uint8_t, uint8_t *, uint32_t)
{
    return CheckCondition(0x05, 0x20);  // ILLEGAL REQUEST, invalid command operation code
}

Outcome Device::Inquiry(uint8_t *data, uint32_t dataLength)
{
    uint8_t answer[36] = {};
    answer[0] = 0x00;  // direct-access block device
    answer[1] = 0x80;  // removable medium
    answer[2] = 0x02;
    answer[3] = 0x02;
    answer[4] = 31;  // additional length
    auto put = [&](size_t at, size_t width, const std::string &text) {
        for (size_t i = 0; i < width; ++i)
            answer[at + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
    };
    put(8, 8, identity_.vendor);
    put(16, 16, identity_.product);
    put(32, 4, identity_.revision);
    uint32_t n = std::min<uint32_t>(dataLength, sizeof answer);
    n = inquiryShortBy >= n ? 0 : n - inquiryShortBy;
    if (data != nullptr)
        std::memcpy(data, answer, n);
    return Good(n);
}

std::vector<ReceivedCommand> Device::Log() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return log_;
}

void Device::ClearLog()
{
    std::lock_guard<std::mutex> guard(lock_);
    log_.clear();
}

}  // namespace sim
