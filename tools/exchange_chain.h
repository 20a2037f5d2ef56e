// SPDX-License-Identifier: BSD-3-Clause
// One command APDU as a T=0 card wants it finished: on 61 xx the program
// fetches the rest with GET RESPONSE, on 6C xx it sends the command again
// with the Le the card named. Every exchange is kept, to be shown.
#ifndef TALVEN_TOOLS_EXCHANGE_CHAIN_H
#define TALVEN_TOOLS_EXCHANGE_CHAIN_H

#include <vector>

#include "tools/hex.h"
#include "tools/talven_api.h"

namespace tool {

struct ExchangeStep {
    Bytes command;
    Bytes response;  // response data, without the status word
    int sw = 0;
    const char *reason = "";  // "", "GET RESPONSE" or "Le from 6C"
};

struct ExchangeChain {
    std::vector<ExchangeStep> steps;  // at least one
    Bytes data;                       // every step's response data, joined
    int sw = 0;                       // the last step's status word
};

// A chain ends after this many follow-up exchanges whatever the card says.
constexpr size_t kMaxFollowUps = 32;

// One exchange through ICC_tsi_api.
ExchangeStep ExchangeOnce(const TalvenApi &api, int slot, const Bytes &command);

ExchangeChain RunExchangeChain(const TalvenApi &api, int slot, const Bytes &command);

// The command with its Le set to le (added for a command without one).
Bytes WithLe(const Bytes &command, uint8_t le);

}  // namespace tool

#endif
