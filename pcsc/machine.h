// SPDX-License-Identifier: BSD-3-Clause
// What the driver's readers are reached through, process-wide: the real
// drives, or the built-in simulated machine of "talven:sim", "talven:sim2"
// ... (a plain disk and readers USB1..USB19, each with its own demo card, as
// `talven --simulate=19` has; their cards follow the removal files of
// TALVEN_SIM_DIR in pcscd's environment, sim/card_presence.h). The
// platform layer has one set of drives and one marker directory per
// process, so one pcscd serves either simulated or real readers: the first
// channel decides, and a channel of the other kind is refused until every
// channel of the first kind is closed.
//
// Markers: real readers use the library's marker directory, which every
// program on the machine shares, so pcscd's hold on a reader and CT_open
// elsewhere exclude each other. The simulated reader's markers live in a
// directory of this process (they mean nothing elsewhere). TALVEN_MUTEX_DIR
// in pcscd's environment names another directory for either kind, as
// `talven --mutex-dir` does for the program.
#ifndef TALVEN_PCSC_MACHINE_H
#define TALVEN_PCSC_MACHINE_H

#include "pcsc/device_name.h"

namespace pcsc {

// Takes one use of the machine for a channel of this kind; false when the
// process already serves the other kind, or the machine cannot be made.
bool AcquireMachine(DeviceKind kind);
// Gives it back; the simulated machine goes with its last use.
void ReleaseMachine(DeviceKind kind);

// The simulated reader and card record every command they receive (for
// tests); in a daemon that runs for days that record would only grow, so
// the driver drops it at each presence check.
void ForgetSimulatedTraffic();

// Whether simulated reader `number` holds its card now (true for a number
// the machine does not have).
bool SimulatedCardPresent(int number);

}  // namespace pcsc

#endif
