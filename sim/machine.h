// SPDX-License-Identifier: BSD-3-Clause
// The simulated machine every simulation of the system uses (talven
// --simulate, libtalven-sim.so, pcscd's talven:sim readers): a plain disk at
// drive 0 and readers USB1..USBn at drives 1..n, each holding its own demo
// card, optionally with cards that come and go (sim/card_presence.h).
#ifndef TALVEN_SIM_MACHINE_H
#define TALVEN_SIM_MACHINE_H

#include <memory>
#include <string>
#include <vector>

#include "sim/card.h"
#include "sim/reader.h"
#include "sim/world.h"

namespace sim {

// As many readers as the library has slots.
constexpr int kMaxSimulatedReaders = 19;

class Machine {
public:
    // 1..kMaxSimulatedReaders readers.
    explicit Machine(int readers);

    World &Devices() { return world_; }
    const std::vector<std::shared_ptr<Reader>> &Readers() const { return readers_; }
    const std::vector<std::shared_ptr<Card>> &Cards() const { return cards_; }

    // Every reader's card follows the removal files in `dir`, and every
    // reader its unplug file (empty: the cards stay in, the readers
    // attached).
    void FollowPresence(const std::string &dir);

    // Drops what the readers and cards recorded (kept for tests' eyes; a
    // process that runs for days drops it).
    void ForgetTraffic();

    // "USB1" for reader index 0.
    static std::string ReaderName(size_t index);

private:
    World world_;
    std::vector<std::shared_ptr<Reader>> readers_;
    std::vector<std::shared_ptr<Card>> cards_;
};

}  // namespace sim

#endif
