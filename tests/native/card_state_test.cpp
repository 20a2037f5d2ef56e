// SPDX-License-Identifier: BSD-3-Clause
// The cards' files kept between runs (sim/card_state.h), as talven-gadget's
// --card-state uses them: what is saved comes back, and a bad line is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "sim/card.h"
#include "sim/card_state.h"

namespace {

std::string TempPath()
{
    char name[] = "/tmp/talven-card-state-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    std::remove(name);
    return name;
}

const std::vector<uint16_t> kFiles = {0x0101, 0x0102, 0x0103};

TEST(CardState, SavedFilesComeBackAndOthersAreLeftAlone)
{
    const std::string path = TempPath();
    std::vector<std::shared_ptr<sim::Card>> cards = {sim::MakeDemoCard()};
    sim::Bytes changed = *cards[0]->File(0x0102);
    changed[5] = 0xEE;
    cards[0]->AddFile(0x0102, changed);
    std::string error;
    ASSERT_TRUE(sim::SaveCardFiles(path, cards, kFiles, &error)) << error;

    std::vector<std::shared_ptr<sim::Card>> fresh = {sim::MakeDemoCard()};
    ASSERT_TRUE(sim::LoadCardFiles(path, fresh, &error)) << error;
    EXPECT_EQ(*fresh[0]->File(0x0102), changed);
    EXPECT_EQ(*fresh[0]->File(0x0101), *sim::MakeDemoCard()->File(0x0101));

    // A line of another size, or for a card that is not there, changes nothing.
    std::ofstream(path) << "USB1 EF 0101 0011\nUSB7 EF 0101 00\n";
    std::vector<std::shared_ptr<sim::Card>> again = {sim::MakeDemoCard()};
    ASSERT_TRUE(sim::LoadCardFiles(path, again, &error)) << error;
    EXPECT_EQ(*again[0]->File(0x0101), *sim::MakeDemoCard()->File(0x0101));
    std::remove(path.c_str());

    // A missing file is a first run.
    EXPECT_TRUE(sim::LoadCardFiles(path, again, &error));
}

TEST(CardState, BadLinesAreRefused)
{
    const std::string path = TempPath();
    for (const char *line : {"USB1 EF 010 00", "USB1 DF 0101 00", "XYZ1 EF 0101 00", "USB1 EF 0101 0G", "USB1 EF 0101 001"}) {
        SCOPED_TRACE(line);
        std::ofstream(path) << line << "\n";
        std::vector<std::shared_ptr<sim::Card>> cards = {sim::MakeDemoCard()};
        std::string error;
        EXPECT_FALSE(sim::LoadCardFiles(path, cards, &error));
        EXPECT_NE(error.find(line), std::string::npos);
    }
    std::remove(path.c_str());
}

} // namespace
