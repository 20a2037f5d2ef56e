// SPDX-License-Identifier: BSD-3-Clause
#include "pcsc/machine.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "pcsc/driver_log.h"
#include "pcsc/system_drives.h"
#include "reader/reader_system.h"
#include "sim/card_presence.h"
#include "sim/machine.h"
#include "sim/native_drives.h"

namespace pcsc {
namespace {

constexpr char kMutexDirVariable[] = "TALVEN_MUTEX_DIR";

// The simulated machine: drive 0 a plain disk, drives 1..19 the readers.
struct SimulatedMachine {
    sim::Machine machine{sim::kMaxSimulatedReaders};
    std::unique_ptr<sim::ScopedDrives> drives;
    std::string ownMutexDir;  // removed with the machine
    std::string previousMutexDir;
};

std::mutex g_lock;
DeviceKind g_kind = DeviceKind::Unknown;
int g_uses = 0;
std::unique_ptr<SimulatedMachine> g_sim;

std::string MakePrivateDirectory()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/talven-pcsc-sim-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::unique_ptr<SimulatedMachine> MakeSimulatedMachine()
{
    auto machine = std::make_unique<SimulatedMachine>();
    machine->previousMutexDir = ReaderMarkerDirectory();
    const char *shared = getenv(kMutexDirVariable);
    if (shared != nullptr && *shared != '\0') {
        ReaderSetMarkerDirectory(shared);
    } else {
        machine->ownMutexDir = MakePrivateDirectory();
        if (machine->ownMutexDir.empty()) {
            Log(LogLevel::Error, "cannot make a marker directory for the simulated reader");
            return nullptr;
        }
        ReaderSetMarkerDirectory(machine->ownMutexDir.c_str());
    }
    machine->machine.FollowPresence(sim::PresenceDirFromEnvironment());
    machine->drives = std::make_unique<sim::ScopedDrives>(machine->machine.Devices());
    return machine;
}

void DropSimulatedMachine()
{
    g_sim->drives.reset();
    ReaderSetMarkerDirectory(g_sim->previousMutexDir.c_str());
    if (!g_sim->ownMutexDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_sim->ownMutexDir, ignored);
    }
    g_sim.reset();
}

}  // namespace

bool AcquireMachine(DeviceKind kind)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (kind == DeviceKind::Unknown)
        return false;
    if (g_uses > 0 && g_kind != kind) {
        Log(LogLevel::Error, "simulated and real readers cannot share one process");
        return false;
    }
    if (g_uses == 0 && kind == DeviceKind::Simulated) {
        g_sim = MakeSimulatedMachine();
        if (!g_sim)
            return false;
    }
    if (g_uses == 0 && kind == DeviceKind::Reader) {
        if (!InstallSystemDrives()) {
            Log(LogLevel::Error, "this system has no drives for real readers");
            return false;
        }
        const char *shared = getenv(kMutexDirVariable);
        if (shared != nullptr && *shared != '\0')
            ReaderSetMarkerDirectory(shared);
    }
    g_kind = kind;
    ++g_uses;
    return true;
}

void ReleaseMachine(DeviceKind kind)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_uses == 0 || g_kind != kind)
        return;
    if (--g_uses > 0)
        return;
    if (g_sim)
        DropSimulatedMachine();
    if (g_kind == DeviceKind::Reader)
        RemoveSystemDrives();
    g_kind = DeviceKind::Unknown;
}

void ForgetSimulatedTraffic()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_sim)
        return;
    g_sim->machine.ForgetTraffic();
}

bool SimulatedCardPresent(int number)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_sim || number < 1 || number > static_cast<int>(g_sim->machine.Readers().size()))
        return true;
    return g_sim->machine.Readers()[static_cast<size_t>(number - 1)]->CardPresent();
}

}  // namespace pcsc
