// SPDX-License-Identifier: BSD-3-Clause
// The simulated devices inside a stand-in support library, and its call log.
#ifndef TALVEN_SIM_STANDINS_STANDIN_WORLD_H
#define TALVEN_SIM_STANDINS_STANDIN_WORLD_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "sim/reader.h"
#include "sim/standins/standin_control.h"
#include "sim/world.h"

#if defined(_WIN32)
#  define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#  define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace standin {

struct DeviceSettings {
    uint32_t info[3] = {0, 0, 0};  // items 1000, 1002, 1003
    uint32_t sendResult = 1;
    bool openFails = false;
};

// Everything behind the lock.
struct State {
    sim::World world;
    std::map<unsigned, DeviceSettings> settings;
    std::map<unsigned, std::shared_ptr<sim::Reader>> readers;  // the devices that are readers
    std::map<uint32_t, unsigned> openHandles;                  // STMass handle -> device index
    uint32_t nextHandle = 0x7000;
    uint32_t completion = kStandinAlternate;
    uint32_t requests = 0;
};

std::mutex &Lock();
State &Shared();  // call with Lock() held

// Appends a call to the log (takes the lock itself); gives its index.
uint32_t LogCall(const char *entry, const uint32_t *args, size_t argCount, const void *block, size_t blockSize,
                 bool completedLater = false);
// Marks call index as completed later.
void MarkCompletedLater(uint32_t index);

}  // namespace standin

#endif
