// SPDX-License-Identifier: BSD-3-Clause
// The cards' state file (sim/card_state.h) that talven --sim-state and
// talven-gadget --card-state share: what is saved comes back, lines of other
// readers are kept, a bad or unreadable file is refused and left as it was,
// the replacement keeps the mode and leaves nothing beside the file, and a
// run waiting for the lock sees the file the holder saved.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "sim/card.h"
#include "sim/card_state.h"

namespace {

namespace fs = std::filesystem;

class CardState : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/talven-card-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/state";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Read() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const std::string &text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string dir_, path_;
};

std::vector<std::shared_ptr<sim::Card>> DemoCards(size_t n)
{
    std::vector<std::shared_ptr<sim::Card>> cards;
    for (size_t i = 0; i < n; ++i)
        cards.push_back(sim::MakeDemoCard());
    return cards;
}

TEST_F(CardState, SavedFilesComeBackAndOtherReadersAreKept)
{
    auto three = DemoCards(3);
    sim::Bytes changed = *three[0]->File(0x0102);
    changed[5] = 0xEE;
    three[0]->AddFile(0x0102, changed);
    three[2]->AddFile(0x0101, sim::Bytes(three[2]->File(0x0101)->size(), 0x33));
    std::string error;
    {
        sim::CardStateFile state;
        ASSERT_TRUE(state.Open(path_, &error)) << error;
        ASSERT_TRUE(state.Save(three, &error)) << error;
    }
    // A run of one reader: its own file comes back, USB2 and USB3 stay.
    auto one = DemoCards(1);
    {
        sim::CardStateFile state;
        ASSERT_TRUE(state.Open(path_, &error)) << error;
        state.Apply(one);
        EXPECT_EQ(*one[0]->File(0x0102), changed);
        EXPECT_EQ(*one[0]->File(0x0101), *sim::MakeDemoCard()->File(0x0101));
        one[0]->AddFile(0x0101, sim::Bytes(one[0]->File(0x0101)->size(), 0x11));
        ASSERT_TRUE(state.Save(one, &error)) << error;
    }
    auto again = DemoCards(3);
    sim::CardStateFile state;
    ASSERT_TRUE(state.Open(path_, &error)) << error;
    state.Apply(again);
    EXPECT_EQ(*again[0]->File(0x0101), sim::Bytes(again[0]->File(0x0101)->size(), 0x11));
    EXPECT_EQ(*again[1]->File(0x0101), *sim::MakeDemoCard()->File(0x0101));
    EXPECT_EQ(*again[2]->File(0x0101), sim::Bytes(again[2]->File(0x0101)->size(), 0x33));

    // A line of another size, or for a file the card lacks, changes nothing.
    state.Close();
    Write("USB1 EF 0101 0011\nUSB1 EF 0999 00\n\n");
    auto fresh = DemoCards(1);
    ASSERT_TRUE(state.Open(path_, &error)) << error;
    state.Apply(fresh);
    EXPECT_EQ(*fresh[0]->File(0x0101), *sim::MakeDemoCard()->File(0x0101));
}

TEST_F(CardState, BadLinesAreRefusedByNumberAndTheFileIsLeftAlone)
{
    struct Bad {
        std::string text;
        const char *message;
    };
    const Bad cases[] = {
        {"USB1 EF 010 00\n", "bad line 1 in "},
        {"\nUSB1 DF 0101 00\n", "bad line 2 in "},
        {"USB1 EF 0101 00\nXYZ1 EF 0101 00\n", "bad line 2 in "},
        {"USB1 EF 0101 0G\n", "USB1 EF 0101 0G"},
        {"USB1 EF 0101 001\n", "USB1 EF 0101 001"},
        {"USB0 EF 0101 00\n", "USB0"},
        {"USB1 EF 0101 00 extra\n", "extra"},
        {std::string("\x1b[2J\x7f\xff USB1\n", 12), "\\x1B[2J\\x7F\\xFF USB1"},
        {std::string(500, 'A') + "\n", "AAA..."},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.message);
        Write(c.text);
        sim::CardStateFile state;
        std::string error;
        EXPECT_FALSE(state.Open(path_, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        for (const char ch : error)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << error;
        EXPECT_LT(error.size(), 200u);
        EXPECT_FALSE(state.Save(DemoCards(1), &error));
        EXPECT_EQ(Read(), c.text);
    }
}

TEST_F(CardState, WhatCannotBeOpenedIsAnErrorNotAFirstRun)
{
    std::string error;
    sim::CardStateFile state;
    fs::create_directory(path_);
    EXPECT_FALSE(state.Open(path_, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    fs::remove(path_);

    Write("USB1 EF 0101 00\n");
    const std::string link = dir_ + "/link";
    fs::create_symlink(path_, link);
    EXPECT_FALSE(state.Open(link, &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(), "USB1 EF 0101 00\n");

    EXPECT_FALSE(state.Open(dir_ + "/no-such-directory/state", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST_F(CardState, TheReplacementKeepsTheModeAndLeavesNothingBeside)
{
    std::string error;
    {
        // A first run that saves nothing leaves no file behind.
        sim::CardStateFile state;
        ASSERT_TRUE(state.Open(path_, &error)) << error;
        EXPECT_TRUE(fs::exists(path_));
    }
    EXPECT_FALSE(fs::exists(path_));

    Write("USB2 EF 0101 00\n");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    // A NAME.new left by a run that died while saving is no obstacle.
    std::ofstream(path_ + ".new") << "half";
    sim::CardStateFile state;
    ASSERT_TRUE(state.Open(path_, &error)) << error;
    ASSERT_TRUE(state.Save(DemoCards(1), &error)) << error;
    state.Close();
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"state"});
    EXPECT_NE(Read().find("USB1 EF 0103 "), std::string::npos);
    EXPECT_NE(Read().find("USB2 EF 0101 00\n"), std::string::npos);
}

// A second holder waits for the first, then reads the file it saved, though
// that is a new file (the rename) and not the one it waited on.
TEST_F(CardState, AWaitingRunSeesTheSavedFile)
{
    std::string error;
    auto cards = DemoCards(1);
    sim::CardStateFile first;
    ASSERT_TRUE(first.Open(path_, &error)) << error;
    bool opened = false;
    std::string secondError;
    sim::Bytes seen;
    std::thread second([&] {
        sim::CardStateFile state;
        auto own = DemoCards(1);
        opened = state.Open(path_, &secondError);
        if (opened) {
            state.Apply(own);
            seen = *own[0]->File(0x0102);
        }
    });
    sim::Bytes changed(32, 0xAB);
    cards[0]->AddFile(0x0102, changed);
    ASSERT_TRUE(first.Save(cards, &error)) << error;
    first.Close();
    second.join();
    ASSERT_TRUE(opened) << secondError;
    EXPECT_EQ(seen, changed);
}

}  // namespace
