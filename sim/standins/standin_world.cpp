// SPDX-License-Identifier: BSD-3-Clause
// The simulated devices of a stand-in and the test-only exports that fill
// them and read the call log.
#include "sim/standins/standin_world.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "sim/card.h"
#include "sim/reader.h"

namespace standin {
namespace {

std::vector<StandinCall> &Calls()
{
    static std::vector<StandinCall> calls;
    return calls;
}

}  // namespace

std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

State &Shared()
{
    static State state;
    return state;
}

uint32_t LogCall(const char *entry, const uint32_t *args, size_t argCount, const void *block, size_t blockSize,
                 bool completedLater)
{
    StandinCall call;
    std::memset(&call, 0, sizeof call);
    std::strncpy(call.entry, entry, sizeof call.entry - 1);
    for (size_t i = 0; i < argCount && i < 4; ++i)
        call.args[i] = args[i];
    call.blockSize = static_cast<uint32_t>(blockSize < sizeof call.block ? blockSize : sizeof call.block);
    if (block != nullptr)
        std::memcpy(call.block, block, call.blockSize);
    call.completedLater = completedLater ? 1 : 0;
    std::lock_guard<std::mutex> guard(Lock());
    Calls().push_back(call);
    return static_cast<uint32_t>(Calls().size() - 1);
}

void MarkCompletedLater(uint32_t index)
{
    std::lock_guard<std::mutex> guard(Lock());
    if (index < Calls().size())
        Calls()[index].completedLater = 1;
}

}  // namespace standin

using standin::Lock;
using standin::Shared;

STANDIN_EXPORT void SimReset(void)
{
    std::lock_guard<std::mutex> guard(Lock());
    standin::State &s = Shared();
    for (const auto &entry : s.world.Devices())
        s.world.Detach(entry.first);
    s.settings.clear();
    s.readers.clear();
    s.openHandles.clear();
    s.completion = kStandinAlternate;
    s.requests = 0;
    standin::Calls().clear();
}

STANDIN_EXPORT int SimAddDisk(uint32_t position)
{
    std::lock_guard<std::mutex> guard(Lock());
    Shared().world.Attach(position, std::make_shared<sim::Disk>());
    return 1;
}

STANDIN_EXPORT int SimAddReader(uint32_t position)
{
    auto reader = std::make_shared<sim::Reader>();
    reader->InsertCard(sim::MakeDemoCard());
    std::lock_guard<std::mutex> guard(Lock());
    Shared().world.Attach(position, reader);
    Shared().readers[position] = reader;
    return 1;
}

STANDIN_EXPORT int SimSetFault(uint32_t position, uint32_t fault)
{
    std::lock_guard<std::mutex> guard(Lock());
    const auto device = Shared().world.At(position);
    if (!device)
        return 0;
    device->inquiryFails = fault == kStandinFaultInquiryFails;
    device->unreachable = fault == kStandinFaultUnreachable;
    device->inquiryShortBy = fault == kStandinFaultInquiryEmpty ? 36 : 0;
    Shared().settings[position].openFails = fault == kStandinFaultOpenFails;
    const auto reader = Shared().readers.find(position);
    if (reader != Shared().readers.end()) {
        const sim::TunnelFault tunnel =
            fault == kStandinFaultTunnelRefused ? sim::TunnelFault::Refused : sim::TunnelFault::None;
        reader->second->tunnelFaults.reset = reader->second->tunnelFaults.send = tunnel;
        reader->second->tunnelFaults.status = reader->second->tunnelFaults.fetch = tunnel;
    }
    return 1;
}

STANDIN_EXPORT int SimSetFetchEnd(uint32_t position, uint32_t status, const uint8_t *sense, uint32_t senseLength)
{
    std::lock_guard<std::mutex> guard(Lock());
    const auto reader = Shared().readers.find(position);
    if (reader == Shared().readers.end() || (sense == nullptr && senseLength != 0))
        return 0;
    std::optional<sim::Outcome> &end = reader->second->tunnelFaults.fetchEnd;
    if (status == 0 && senseLength == 0) {
        end.reset();
        return 1;
    }
    sim::Outcome o;
    o.status = static_cast<uint8_t>(status);
    o.sense.assign(sense, sense + senseLength);
    end = o;
    return 1;
}

STANDIN_EXPORT int SimSetInfo(uint32_t position, uint32_t item, uint32_t value)
{
    if (item != 1000 && item != 1002 && item != 1003)
        return 0;
    std::lock_guard<std::mutex> guard(Lock());
    Shared().settings[position].info[item == 1000 ? 0 : item == 1002 ? 1 : 2] = value;
    return 1;
}

STANDIN_EXPORT int SimSetSendResult(uint32_t position, uint32_t result)
{
    std::lock_guard<std::mutex> guard(Lock());
    Shared().settings[position].sendResult = result;
    return 1;
}

STANDIN_EXPORT void SimSetCompletion(uint32_t mode)
{
    std::lock_guard<std::mutex> guard(Lock());
    Shared().completion = mode;
}

STANDIN_EXPORT uint32_t SimCallCount(void)
{
    std::lock_guard<std::mutex> guard(Lock());
    return static_cast<uint32_t>(standin::Calls().size());
}

STANDIN_EXPORT int SimGetCall(uint32_t index, StandinCall *call)
{
    std::lock_guard<std::mutex> guard(Lock());
    if (call == nullptr || index >= standin::Calls().size())
        return 0;
    *call = standin::Calls()[index];
    return 1;
}

STANDIN_EXPORT void SimClearLog(void)
{
    std::lock_guard<std::mutex> guard(Lock());
    standin::Calls().clear();
}

STANDIN_EXPORT uint32_t SimOpenHandles(void)
{
    std::lock_guard<std::mutex> guard(Lock());
    return static_cast<uint32_t>(Shared().openHandles.size());
}

namespace {

// A program that cannot call the control exports (the real talven.exe) gets
// its devices from TALVEN_STANDIN_DEVICES when the stand-in loads: one
// character per position, 'd' a plain disk, 'r' a reader with the demo card,
// anything else nothing. Test-only: the library itself reads no environment.
struct DevicesFromEnvironment {
    DevicesFromEnvironment()
    {
        const char *layout = std::getenv("TALVEN_STANDIN_DEVICES");
        for (uint32_t position = 0; layout != nullptr && layout[position] != '\0'; ++position) {
            if (layout[position] == 'd')
                SimAddDisk(position);
            else if (layout[position] == 'r')
                SimAddReader(position);
        }
    }
};
const DevicesFromEnvironment g_devicesFromEnvironment;

}  // namespace
