// SPDX-License-Identifier: BSD-3-Clause
// The native program's built-in machine (--simulate): a plain disk at drive
// 0 and N simulated readers at drives 1..N, each holding the demo card, so
// every command runs without hardware. Also where the open-mode markers
// live (--mutex-dir, or a private directory of the process with
// --simulate), the cards' files kept between runs (--sim-state: merged by
// reader, under a lock from load to save) and the log of the APDUs they
// received (--sim-log).
#ifndef TALVEN_TOOLS_SIMULATION_H
#define TALVEN_TOOLS_SIMULATION_H

#include <memory>
#include <string>
#include <vector>

#include "sim/card.h"
#include "sim/card_state.h"
#include "sim/native_drives.h"
#include "sim/world.h"
#include "tools/args.h"

namespace tool {

class Simulation {
public:
    // Throws ToolError for a bad --simulate count or an unreadable state file.
    explicit Simulation(const Args &args);
    ~Simulation();
    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

    // Saves the state and appends the log; throws ToolError when a file
    // cannot be written.
    void Finish();

    const std::vector<std::shared_ptr<sim::Card>> &Cards() const { return cards_; }

private:
    void LoadState();

    sim::World world_;
    std::unique_ptr<sim::ScopedDrives> drives_;
    std::vector<std::shared_ptr<sim::Card>> cards_;
    std::string statePath_;
    std::unique_ptr<sim::CardStateFile> state_;  // locked from the load to the save
    std::string logPath_;
    bool showSecrets_ = false;  // --show-secrets: PINs in the log as sent
    // Removed at the end, also when the constructor throws after making it.
    struct OwnDirectory {
        std::string path;
        ~OwnDirectory();
    };
    OwnDirectory ownMutexDir_;
};

}  // namespace tool

#endif
