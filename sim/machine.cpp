// SPDX-License-Identifier: BSD-3-Clause
#include "sim/machine.h"

#include "sim/card_presence.h"

namespace sim {

Machine::Machine(int readers)
{
    world_.Attach(0, std::make_shared<Disk>());
    for (int i = 1; i <= readers && i <= kMaxSimulatedReaders; ++i) {
        auto reader = std::make_shared<Reader>();
        cards_.push_back(MakeDemoCard());
        reader->InsertCard(cards_.back());
        readers_.push_back(reader);
        world_.Attach(static_cast<unsigned>(i), reader);
    }
}

std::string Machine::ReaderName(size_t index) { return "USB" + std::to_string(index + 1); }

void Machine::FollowPresence(const std::string &dir)
{
    if (dir.empty())
        world_.FollowPlugs(nullptr);
    else
        world_.FollowPlugs(
            [dir](unsigned position) { return position == 0 || ReaderPlugged(dir, "USB" + std::to_string(position)); });
    for (size_t i = 0; i < readers_.size(); ++i) {
        if (dir.empty()) {
            readers_[i]->FollowPresence(nullptr);
            continue;
        }
        const std::string name = ReaderName(i);
        readers_[i]->FollowPresence([dir, name] { return CardInserted(dir, name); });
    }
}

void Machine::ForgetTraffic()
{
    for (const auto &reader : readers_)
        reader->ClearLog();
    for (const auto &card : cards_)
        card->ClearReceived();
}

}  // namespace sim
