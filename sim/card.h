// SPDX-License-Identifier: BSD-3-Clause
// A simulated smart card in the manner of ISO/IEC 7816-4: an answer to
// reset, transparent elementary files chosen with SELECT by file identifier,
// READ BINARY and UPDATE BINARY on them, and a hook through which tests
// script the answer to any command APDU. Two commands answer as a T=0 card
// does when the response does not fit the command: SELECT of the demo
// application by name (kDemoAid) answers 61 xx and leaves its FCI for
// GET RESPONSE, and GET CHALLENGE, GET RESPONSE with a wrong Le answer
// 6C xx with the right one.
#ifndef TALVEN_SIM_CARD_H
#define TALVEN_SIM_CARD_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "api/status_words.h"  // what the card answers with

namespace sim {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kMasterFileId = 0x3F00;
// The demo application's name (a proprietary AID, category F) and the FCI
// its SELECT leaves for GET RESPONSE.
extern const uint8_t kDemoAid[7];
extern const uint8_t kDemoFci[16];
// GET CHALLENGE gives this many bytes.
constexpr size_t kChallengeLength = 8;

class Card {
public:
    // ATR 3B 02 14 50, no files.
    Card();

    void SetAtr(Bytes atr);
    Bytes Atr() const;

    // Adds (or replaces) a transparent EF; its size stays fixed afterwards.
    void AddFile(uint16_t id, Bytes contents);
    // The contents of an EF, or nothing when there is none.
    std::optional<Bytes> File(uint16_t id) const;
    // The identifiers of every EF, in ascending order.
    std::vector<uint16_t> FileIds() const;

    // Takes over the answer to an APDU: the hook returns the whole answer
    // (response data, then SW1 SW2), or nothing for the card's own answer.
    using ApduHook = std::function<std::optional<Bytes>(const Bytes &apdu)>;
    void SetApduHook(ApduHook hook);

    // What the reader does with the card. Reset gives the ATR and forgets
    // the selected file; Process gives the response data followed by SW1 SW2
    // (always at least the two status bytes).
    Bytes Reset();
    Bytes Process(const Bytes &apdu);

    // Every APDU the card received, in order.
    std::vector<Bytes> ReceivedApdus() const;
    void ClearReceived();

private:
    Bytes Answer(const Bytes &apdu);
    Bytes Select(const Bytes &apdu);
    Bytes ReadBinary(const Bytes &apdu);
    Bytes UpdateBinary(const Bytes &apdu);
    Bytes GetResponse(const Bytes &apdu);
    Bytes GetChallenge(const Bytes &apdu);

    mutable std::mutex lock_;
    Bytes atr_;
    std::map<uint16_t, Bytes> files_;
    std::optional<uint16_t> current_;  // the selected EF
    Bytes waiting_;                    // response bytes left for GET RESPONSE
    uint32_t challenges_ = 0;          // GET CHALLENGE answers given
    ApduHook hook_;
    std::vector<Bytes> received_;
};

// A card with three transparent files: EF 0x0101 holding readable text
// (kDemoText), EF 0x0102 holding the 32 bytes 0x00 to 0x1F, and EF 0x0103
// of 600 bytes (byte i = i mod 251) for long reads and writes.
std::shared_ptr<Card> MakeDemoCard();
extern const char kDemoText[];

// A bare status word as the card sends it.
Bytes StatusWord(uint16_t sw);

}  // namespace sim

#endif
