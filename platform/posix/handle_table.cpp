// SPDX-License-Identifier: BSD-3-Clause
#include "platform/posix/handle_table.h"

#include <map>
#include <mutex>

namespace platform::detail {
namespace {

std::mutex g_lock;
std::map<uint32_t, std::shared_ptr<Object>> &Table()
{
    static std::map<uint32_t, std::shared_ptr<Object>> table;
    return table;
}
uint32_t g_next = 0x100;

}  // namespace

HANDLE InsertHandle(std::shared_ptr<Object> object)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto &table = Table();
    // Values are multiples of 4 as on Windows, and never 0 or -1.
    do {
        g_next += 4;
        if (g_next >= 0x7FFFFFF0u)
            g_next = 0x104;
    } while (table.count(g_next) != 0);
    table.emplace(g_next, std::move(object));
    return FieldToHandle(g_next);
}

std::shared_ptr<Object> LookupHandle(HANDLE handle, ObjectKind kind)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto &table = Table();
    const auto it = table.find(HandleToField(handle));
    if (it == table.end() || it->second->Kind() != kind)
        return nullptr;
    return it->second;
}

bool RemoveHandle(HANDLE handle)
{
    std::shared_ptr<Object> doomed;  // destroyed outside the lock
    std::lock_guard<std::mutex> guard(g_lock);
    auto &table = Table();
    const auto it = table.find(HandleToField(handle));
    if (it == table.end())
        return false;
    doomed = std::move(it->second);
    table.erase(it);
    return true;
}

}  // namespace platform::detail
