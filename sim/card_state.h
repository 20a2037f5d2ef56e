// SPDX-License-Identifier: BSD-3-Clause
// The transparent files of simulated cards, kept in a text file between
// runs: one line "USBn EF xxxx HEX" per file, n counting the cards from 1.
#ifndef TALVEN_SIM_CARD_STATE_H
#define TALVEN_SIM_CARD_STATE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/card.h"

namespace sim {

// Puts the saved contents into the cards. A missing file is a first run;
// a line for a card or file that is not there, or of another size, is
// ignored. False, with *error, for a line that is not in the format.
bool LoadCardFiles(const std::string &path, const std::vector<std::shared_ptr<Card>> &cards, std::string *error);

// Writes the files `ids` of every card; false, with *error, when it cannot.
bool SaveCardFiles(const std::string &path, const std::vector<std::shared_ptr<Card>> &cards,
                   const std::vector<uint16_t> &ids, std::string *error);

} // namespace sim

#endif
