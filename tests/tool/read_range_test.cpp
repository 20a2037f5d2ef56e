// SPDX-License-Identifier: BSD-3-Clause
// talven read of a range longer than one answer: READ BINARY commands of
// 255 bytes each until the range is read or the file ends, the bytes shown
// being those the card sent.
#include <gtest/gtest.h>

#include "tests/tool/tool_fixture.h"
#include "tools/exit_codes.h"
#include "tools/hex.h"

namespace {

class ReadRange : public test::ToolFixture {};

TEST_F(ReadRange, LongReadsGoInSeveralCommandsUntilTheFileEnds)
{
    auto reader = AddReader(0);
    struct Case {
        const char *what;
        size_t fileSize;
        long offset;
        long length;
        int code;
        std::vector<std::pair<int, int>> reads;  // offset and Le of each READ BINARY
    };
    const Case cases[] = {
        {"whole file", 600, 0, 600, tool::kExitOk, {{0, 255}, {255, 255}, {510, 90}}},
        {"two full commands", 600, 0, 510, tool::kExitOk, {{0, 255}, {255, 255}}},
        {"the last command comes back short", 600, 10, 700, tool::kExitShortRead, {{10, 255}, {265, 255}, {520, 190}}},
        // The file ends where a command begins: 62 82 with no data ends the read.
        {"ends on a command's boundary", 510, 0, 600, tool::kExitShortRead, {{0, 255}, {255, 255}, {510, 90}}},
        {"one command", 600, 598, 2, tool::kExitOk, {{598, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto card = std::make_shared<sim::Card>();
        sim::Bytes file(c.fileSize);
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = static_cast<uint8_t>(i * 7);
        card->AddFile(0x0104, file);
        reader->InsertCard(card);
        const test::ToolResult r = Run({"read", "--json", "--select", "0104", "--offset", std::to_string(c.offset),
                                        "--length", std::to_string(c.length)});
        EXPECT_EQ(r.code, c.code) << r.err;
        const size_t end = std::min<size_t>(c.fileSize, static_cast<size_t>(c.offset + c.length));
        const sim::Bytes expected(file.begin() + c.offset, file.begin() + static_cast<std::ptrdiff_t>(end));
        EXPECT_NE(r.out.find("\"length\":" + std::to_string(expected.size()) + ",\"requested\":" +
                             std::to_string(c.length) + ",\"data\":\"" + tool::HexCompact(expected) + "\"}"),
                  std::string::npos)
            << r.out.substr(0, 120);
        const auto received = card->ReceivedApdus();
        ASSERT_EQ(received.size(), c.reads.size() + 1);  // the SELECT first
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const int at = c.reads[i].first;
            EXPECT_EQ(received[i + 1],
                      (sim::Bytes{0x00, 0xB0, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at),
                                  static_cast<uint8_t>(c.reads[i].second)}));
        }
    }
}

// A later command's failure still shows what came before it, then the error.
TEST_F(ReadRange, AFailureAfterTheFirstCommandKeepsWhatCame)
{
    auto card = AddCardReader(0);
    card->SetApduHook([](const sim::Bytes &apdu) -> std::optional<sim::Bytes> {
        if (apdu[1] == 0xB0 && apdu[3] != 0)
            return sim::StatusWord(0x6F00);
        return std::nullopt;
    });
    const test::ToolResult r = Run({"read", "--select", "0103", "--length", "300"});
    EXPECT_EQ(r.code, tool::kExitCardStatus);
    EXPECT_EQ(r.err, "talven: READ BINARY at offset 255: card answered 6F 00 (no precise diagnosis)\n");
    EXPECT_EQ(test::Count(r.out, "\n"), 16u);  // 255 bytes, 16 a row
}

}  // namespace
