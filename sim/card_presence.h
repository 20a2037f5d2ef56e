// SPDX-License-Identifier: BSD-3-Clause
// Whether a simulated reader's card is in, as a folder says: the card of
// reader USBn is out while the file "USBn.removed" exists in the folder,
// and the reader itself (drive n of the simulated machine) is unplugged
// while "USBn.unplugged" does.
// Every simulation of the machine (talven --simulate, libtalven-sim.so,
// pcscd's talven:sim readers) follows the folder that TALVEN_SIM_DIR names,
// so that `talven sim remove|insert` (or any program that makes and deletes
// the file) takes a card out of a running simulation and puts it back.
#ifndef TALVEN_SIM_CARD_PRESENCE_H
#define TALVEN_SIM_CARD_PRESENCE_H

#include <string>

namespace sim {

extern const char kPresenceDirVariable[];  // "TALVEN_SIM_DIR"

// The folder TALVEN_SIM_DIR names, or empty when it is not set (the cards
// then stay in).
std::string PresenceDirFromEnvironment();

// The file whose existence takes the card of `reader` (USB1..USB19) out.
std::string RemovalFile(const std::string &dir, const std::string &reader);

// True while that file does not exist (a folder that is not there keeps
// every card in).
bool CardInserted(const std::string &dir, const std::string &reader);

// The same for the reader itself: "USBn.unplugged".
std::string UnplugFile(const std::string &dir, const std::string &reader);
bool ReaderPlugged(const std::string &dir, const std::string &reader);
bool SetReaderPlugged(const std::string &dir, const std::string &reader, bool plugged, std::string *error);

// Takes the card out (makes the file, and the folder when it is missing)
// or puts it back (deletes the file). False with *error when it cannot.
bool SetCardInserted(const std::string &dir, const std::string &reader, bool inserted, std::string *error);

}  // namespace sim

#endif
