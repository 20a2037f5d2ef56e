// SPDX-License-Identifier: BSD-3-Clause
#include "tools/exchange_chain.h"

#include "tools/status_words.h"

namespace tool {
namespace {

// Room the library relies on for a response: 255 bytes and a terminator.
constexpr size_t kResponseRoom = 512;

constexpr uint8_t kInsGetResponse = 0xC0;

// GET RESPONSE in the class of the command it follows: an interindustry
// class keeps its logical channel bits, any other class asks in 00.
uint8_t GetResponseClass(uint8_t cla) { return (cla & 0xE0) == 0 ? static_cast<uint8_t>(cla & 0x03) : 0x00; }

}  // namespace

Bytes WithLe(const Bytes &command, uint8_t le)
{
    Bytes c = command;
    // Cases 2 and 4 end in an Le; cases 1 (the header) and 3 (header, Lc,
    // data) get one.
    const bool hasLe = c.size() == 5 || (c.size() > 5 && c.size() != static_cast<size_t>(5 + c[4]));
    if (hasLe)
        c.back() = le;
    else
        c.push_back(le);
    return c;
}

ExchangeStep ExchangeOnce(const TalvenApi &api, int slot, const Bytes &command)
{
    ExchangeStep s;
    s.command = command;
    int length = 0;
    unsigned char response[kResponseRoom] = {};
    s.sw = api.ICC_tsi_api(slot, static_cast<int>(command.size()), command.data(), &length, response);
    // Only 90 00 comes with response data; a bare status word leaves the
    // buffer untouched whatever length the reader announced.
    if (s.sw == kSwSuccess && length > 0 && static_cast<size_t>(length) < kResponseRoom)
        s.response.assign(response, response + length);
    return s;
}

ExchangeChain RunExchangeChain(const TalvenApi &api, int slot, const Bytes &command)
{
    ExchangeChain chain;
    chain.steps.push_back(ExchangeOnce(api, slot, command));
    Bytes last = command;
    for (size_t n = 0; n < kMaxFollowUps; ++n) {
        const int sw = chain.steps.back().sw;
        const uint8_t sw1 = static_cast<uint8_t>(sw >> 8);
        const uint8_t sw2 = static_cast<uint8_t>(sw);
        ExchangeStep next;
        if (sw1 == 0x61) {
            last = Bytes{GetResponseClass(command[0]), kInsGetResponse, 0x00, 0x00, sw2};
            next = ExchangeOnce(api, slot, last);
            next.reason = "GET RESPONSE";
        } else if (sw1 == 0x6C) {
            // The card named the Le that fits: the same command once more.
            const Bytes again = WithLe(last, sw2);
            if (again == last)
                break;
            last = again;
            next = ExchangeOnce(api, slot, last);
            next.reason = "Le from 6C";
        } else {
            break;
        }
        chain.steps.push_back(next);
    }
    for (const ExchangeStep &s : chain.steps)
        chain.data.insert(chain.data.end(), s.response.begin(), s.response.end());
    chain.sw = chain.steps.back().sw;
    return chain;
}

}  // namespace tool
