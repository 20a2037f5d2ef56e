// SPDX-License-Identifier: BSD-3-Clause
// Faults the USB reader plays on purpose, so that tests see how a host's
// stack reports them and that the device recovers. Each fault fires once,
// on the n-th command whose command block starts with the given bytes.
#ifndef TALVEN_GADGET_FAULTS_H
#define TALVEN_GADGET_FAULTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gadget {

enum class FaultKind {
    Stall,       // the data stage (or the status stage) stalls; the command fails
    Phase,       // the CSW reports a phase error; nothing is carried out
    Slow,        // the answer comes after a delay
    Disconnect,  // the device leaves the bus after the command's CSW
    Corrupt,     // one byte of the data-in is wrong (a broken answer)
};

struct Fault {
    FaultKind kind = FaultKind::Stall;
    std::vector<uint8_t> prefix;  // empty: any command
    uint32_t nth = 1;
    uint32_t delayMs = 0;  // Slow, Disconnect (time off the bus)
    uint32_t seen = 0;
    bool fired = false;
};

class Faults {
public:
    // "KIND[=MS]:PREFIX[:N]": KIND stall, phase, slow, disconnect, corrupt;
    // PREFIX hex bytes or "any"; N counts from 1. False for a bad text.
    bool Add(const std::string &text, std::string *error);
    // The fault that fires on this command, if any (counts the command).
    const Fault *Match(const uint8_t *cdb, size_t length);
    bool Empty() const { return faults_.empty(); }

private:
    std::vector<Fault> faults_;
};

const char *FaultName(FaultKind kind);

}  // namespace gadget

#endif
