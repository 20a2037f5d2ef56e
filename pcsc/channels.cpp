// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/channels.h"

#include <map>

namespace pcsc {
namespace {

std::mutex g_tableLock;
std::map<DWORD, std::shared_ptr<Channel>> g_channels;

}  // namespace

std::shared_ptr<Channel> FindChannel(DWORD lun)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    const auto it = g_channels.find(lun);
    return it != g_channels.end() ? it->second : nullptr;
}

bool AddChannel(DWORD lun, std::shared_ptr<Channel> channel)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    return g_channels.emplace(lun, std::move(channel)).second;
}

bool DeviceInUse(DeviceName device)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    for (const auto &entry : g_channels) {
        if (entry.second->Device.Kind == device.Kind && entry.second->Device.Number == device.Number)
            return true;
    }
    return false;
}

std::shared_ptr<Channel> RemoveChannel(DWORD lun)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    const auto it = g_channels.find(lun);
    if (it == g_channels.end())
        return nullptr;
    std::shared_ptr<Channel> channel = std::move(it->second);
    g_channels.erase(it);
    return channel;
}

}  // namespace pcsc
