// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/scripted_pipes.h"

#include <algorithm>
#include <cstring>

namespace gadget {

long ScriptedPipes::Receive(uint8_t *buffer, size_t capacity)
{
    if (toDevice.empty())
        return -1;
    Bytes &next = toDevice.front();
    // A transfer longer than the read goes on in the next read, as packets do.
    const size_t n = std::min(capacity, next.size());
    if (n != 0)
        std::memcpy(buffer, next.data(), n);
    if (n < next.size())
        next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(n));
    else
        toDevice.pop_front();
    return static_cast<long>(n);
}

bool ScriptedPipes::Send(const uint8_t *bytes, size_t length)
{
    fromDevice.emplace_back(bytes, bytes + length);
    return true;
}

bool ScriptedPipes::Wait(uint32_t ms)
{
    waits.push_back(ms);
    return !waitsAbort;
}

std::vector<Bytes> ScriptedPipes::HostView(uint32_t dataLength) const
{
    std::vector<Bytes> transfers;
    size_t i = 0;
    if (dataLength != 0) {
        Bytes data;
        while (i < fromDevice.size() && std::find(inHaltsAt.begin(), inHaltsAt.end(), i) == inHaltsAt.end()) {
            const Bytes &sent = fromDevice[i++];
            data.insert(data.end(), sent.begin(), sent.end());
            if (data.size() >= dataLength || sent.empty() || sent.size() % 512 != 0)
                break;
        }
        transfers.push_back(data);
    }
    for (; i < fromDevice.size(); ++i)
        transfers.push_back(fromDevice[i]);
    return transfers;
}

Bytes ScriptedPipes::DataIn() const
{
    Bytes joined;
    for (size_t i = 0; i + 1 < fromDevice.size(); ++i)
        joined.insert(joined.end(), fromDevice[i].begin(), fromDevice[i].end());
    return joined;
}

bool ScriptedPipes::LastCsw(Csw *csw) const
{
    if (fromDevice.empty() || fromDevice.back().size() != sizeof(Csw))
        return false;
    std::memcpy(csw, fromDevice.back().data(), sizeof(Csw));
    return true;
}

Bytes MakeCbw(uint32_t tag, uint32_t length, bool in, const Bytes &cb, uint8_t lun)
{
    Cbw cbw{};
    cbw.signature = kCbwSignature;
    cbw.tag = tag;
    cbw.dataTransferLength = length;
    cbw.flags = in ? kCbwFlagIn : 0;
    cbw.lun = lun;
    cbw.cbLength = static_cast<uint8_t>(cb.size());
    if (!cb.empty())
        std::memcpy(cbw.cb, cb.data(), std::min(cb.size(), sizeof cbw.cb));
    const auto *raw = reinterpret_cast<const uint8_t *>(&cbw);
    return Bytes(raw, raw + sizeof cbw);
}

}  // namespace gadget
