// SPDX-License-Identifier: BSD-3-Clause
// The drives of libtalven-sim.so. That library is linked from libtalven's
// objects and the platform layer without its Linux SCSI generic provider;
// this file is the provider in its place, so the library's physical drives
// are the simulated machine's and no device of the system is ever opened.
//
// From the environment, read once at the first drive open:
//   TALVEN_SIM_READERS  1..19 readers USB1..USBn (default 1), each with the demo card
//   TALVEN_SIM_STATE    the cards' files, in the state file of talven --sim-state
//                       (sim/card_state.h): loaded then, saved whenever the last drive
//                       handle closes after a card command and at exit, each time
//                       under the file's lock, lines of other readers kept
//   TALVEN_SIM_DIR      the folder whose USBn.removed files take cards out (sim/card_presence.h)
//   TALVEN_MUTEX_DIR    where the open markers live (default: a folder of the simulation,
//                       so a simulated reader never excludes a real one)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/posix/control.h"
#include "platform/posix/drives.h"
#include "sim/card_presence.h"
#include "sim/card_state.h"
#include "sim/drive_server.h"
#include "sim/machine.h"

namespace {

constexpr char kReadersVariable[] = "TALVEN_SIM_READERS";
constexpr char kStateVariable[] = "TALVEN_SIM_STATE";
constexpr char kMutexDirVariable[] = "TALVEN_MUTEX_DIR";

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The library has no error channel of its own: a setting it cannot use is
// said once on standard error, and the default taken.
void Warn(const std::string &text) { std::fprintf(stderr, "libtalven-sim: %s\n", text.c_str()); }

int ReaderCount()
{
    const std::string text = Environment(kReadersVariable);
    if (text.empty())
        return 1;
    char *end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || n < 1 || n > sim::kMaxSimulatedReaders) {
        Warn(std::string(kReadersVariable) + "=" + text + " is not a count of 1 to 19 readers: 1 reader");
        return 1;
    }
    return static_cast<int>(n);
}

void UseSimulationMarkers()
{
    std::string dir = Environment(kMutexDirVariable);
    if (dir.empty()) {
        const std::string tmp = Environment("TMPDIR");
        dir = (tmp.empty() ? std::string("/tmp") : tmp) + "/talven-sim-mutex-" + std::to_string(getuid());
    }
    platform::SetMutexDirectory(dir.c_str());
}

class SimulatedDrives final : public platform::DriveProvider {
public:
    SimulatedDrives() : machine_(ReaderCount()), server_(machine_.Devices()), statePath_(Environment(kStateVariable))
    {
        machine_.FollowPresence(sim::PresenceDirFromEnvironment());
        if (statePath_.empty())
            return;
        // Held only while loading: other processes may share the file.
        sim::CardStateFile state;
        std::string error;
        if (!state.Open(statePath_, &error)) {
            // Saving over a file that could not be read would lose it.
            Warn(error + "; the cards start as made and are not saved");
            statePath_.clear();
            return;
        }
        state.Apply(machine_.Cards());
    }

    int Open(unsigned drive) override { return server_.Open(drive); }

    bool Execute(int openId, platform::ScsiExchange &exchange) override
    {
        const bool ok = server_.Execute(openId, exchange);
        // Only a card command can change a file.
        if (exchange.cdbLength > 1 && exchange.cdb[0] == 0xFE && exchange.cdb[1] == 0x02) {
            std::lock_guard<std::mutex> guard(lock_);
            changed_ = true;
        }
        // The model keeps every command for tests' eyes; an application may
        // run for days.
        machine_.ForgetTraffic();
        return ok;
    }

    void Close(int openId) override
    {
        server_.Close(openId);
        if (server_.OpenCount() == 0)
            Save();
    }

    void Save()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (statePath_.empty() || !changed_)
            return;
        sim::CardStateFile state;
        std::string error;
        if (!state.Open(statePath_, &error) || !state.Save(machine_.Cards(), &error))
            Warn(error);
        else
            changed_ = false;
    }

private:
    sim::Machine machine_;
    sim::DriveServer server_;
    std::string statePath_;
    std::mutex lock_;  // changed_, the saving
    bool changed_ = false;
};

// Made at the first drive open and kept to the end of the process (handles
// may still close while statics are destroyed); saved at exit.
SimulatedDrives *g_drives = nullptr;
std::once_flag g_made;

void SaveAtExit() { g_drives->Save(); }

// Before anything opens a marker.
struct AtLoad {
    AtLoad() { UseSimulationMarkers(); }
} g_atLoad;

}  // namespace

namespace platform::detail {

DriveProvider *DefaultDriveProvider()
{
    std::call_once(g_made, [] {
        UseSimulationMarkers();
        g_drives = new SimulatedDrives;  // NOLINT(cppcoreguidelines-owning-memory): lives to the end of the process
        std::atexit(SaveAtExit);
    });
    return g_drives;
}

}  // namespace platform::detail
