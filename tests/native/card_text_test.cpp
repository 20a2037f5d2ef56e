// SPDX-License-Identifier: BSD-3-Clause
// The hexadecimal-text entry points: what reaches the wire for a command
// text, what comes back as text, and the in-place rewriting of the command.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/native/card_fixture.h"

namespace {

using sim::Bytes;
using test::WireCommand;

class CardText : public test::CardFixture {
protected:
    struct TextAnswer {
        int sw;
        int length;
        std::string text;
    };
    TextAnswer Exchange(std::string &command, int textLength, bool t0 = false)
    {
        char response[600];
        std::memset(response, 'z', sizeof response);
        int length = 0x7F7F7F7F;  // ignored on entry
        auto fn = t0 ? &ICC_tsi_apiT0VB : &ICC_tsi_apiVB;
        const int sw = fn(kSlot, textLength, command.data(), &length, response);
        return TextAnswer{sw, length, std::string(response)};
    }
    // The APDU bytes the last TUNNEL_SEND carried, as far as its length says.
    Bytes SentApdu()
    {
        const auto wire = Wire();
        EXPECT_FALSE(wire.empty());
        if (wire.empty())
            return {};
        const Bytes &cdb = wire[0].cdb;
        const size_t n = cdb[2] | cdb[3] << 8;
        return Bytes(wire[0].dataOut.begin(), wire[0].dataOut.begin() + static_cast<std::ptrdiff_t>(n));
    }
};

TEST_F(CardText, ResetGivesTheAtrAsText)
{
    int length = 0x12345678;
    char text[600];
    EXPECT_EQ(ICC_resetVB(kSlot, &length, text), 0x9000);
    EXPECT_STREQ(text, "3B021450");
    EXPECT_EQ(length, 8);

    // A one-byte length over a cleared integer: 200 bytes give 400, not
    // 400 plus whatever the upper bytes held.
    card->SetAtr(Bytes(200, 0xA5));
    length = -1;
    EXPECT_EQ(ICC_resetVB(kSlot, &length, text), 0x9000);
    EXPECT_EQ(length, 400);
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "A5";
    EXPECT_EQ(std::string(text), expected);
}

TEST_F(CardText, CommandTextToWire)
{
    struct Case {
        const char *name;
        std::string text;
        int textLength;
        Bytes sent;              // the APDU in the data block
        int announced;           // bytes 2..5 of the command block
        std::string afterwards;  // commandText after the call (all textLength bytes)
    } cases[] = {
        {"select_by_name", "00A4040000", 10, {0x00, 0xA4, 0x04, 0x00, 0x00}, 5, "00A4040000"},
        {"lower_case", "00b0000004", 10, {0x00, 0xB0, 0x00, 0x00, 0x04}, 5, "00b0000004"},
        // The ninth digit is decoded into the work area but is not sent.
        {"odd_length", "00A40400F", 9, {0x00, 0xA4, 0x04, 0x00}, 4, "00A40400F"},
        // Spaces are squeezed out of the caller's text; the command still
        // counts half the text, covering the decoder's 0 and zero fill.
        {"spaces",
         "00 A4 04 00 00",
         14,
         {0x00, 0xA4, 0x04, 0x00, 0x00, 0x00, 0x00},
         7,
         std::string("00A4040000") + std::string(4, '\0')},
        {"non_digits",
         "zz00B0xx0000qq04",
         16,
         {0x00, 0xB0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00},
         8,
         std::string("00B0000004") + std::string(6, '\0')},
        {"empty", "", 0, {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearWire();
        std::string command = c.text;
        Exchange(command, c.textLength);
        EXPECT_EQ(SentApdu(), c.sent);
        const auto wire = Wire();
        ASSERT_FALSE(wire.empty());
        EXPECT_EQ(wire[0], test::SendCommand(c.sent, c.announced));
        EXPECT_EQ(command, c.afterwards);
    }
}

TEST_F(CardText, AnswersAsText)
{
    std::string select = "00A40000020101";
    auto answer = Exchange(select, 14);
    EXPECT_EQ(answer.sw, 0x9000);
    EXPECT_EQ(answer.length, 0);  // a bare status word: empty text
    EXPECT_EQ(answer.text, "");

    std::string read = "00b0000004";
    answer = Exchange(read, 10, true);
    EXPECT_EQ(answer.sw, 0x9000);
    EXPECT_EQ(answer.text, "44656D6F");  // "Demo", upper-case digits
    EXPECT_EQ(answer.length, 8);

    std::string missing = "00A40000027777";
    answer = Exchange(missing, 14);
    EXPECT_EQ(answer.sw, 0x6A82);
    EXPECT_EQ(answer.text, "");
}

// Where a length was reported but no byte arrived, the text holds zeros
// from the zero-filled work area and the length is doubled as ever.
TEST_F(CardText, LengthWithoutBytesGivesZeros)
{
    struct Case {
        const char *name;
        std::function<void(sim::TunnelFaults &)> script;
        int sw;
        int bytes;
    } cases[] = {
        {"sw_tag", [](sim::TunnelFaults &f) { f.statusBlock = sim::Always(sim::SwStatusBlock(0x6A82, 3)); }, 0x6A82, 3},
        {"unknown_tag",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always({2, 0x55, 0xAA, 0xAA, 0xAA, 0, 0});
         },
         0xFFFF, 2},
        {"fetch_fails",
         [](sim::TunnelFaults &f) {
             f.statusBlock = sim::Always(sim::DataStatusBlock(255));
             f.fetch = sim::TunnelFault::Refused;
         },
         0xFFFF, 255},
        {"status_fails", [](sim::TunnelFaults &f) { f.status = sim::TunnelFault::Lost; }, 0xFFFF, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reader->tunnelFaults = sim::TunnelFaults{};
        c.script(reader->tunnelFaults);
        std::string command = "00B0000004";
        const auto answer = Exchange(command, 10);
        EXPECT_EQ(answer.sw, c.sw);
        EXPECT_EQ(answer.length, 2 * c.bytes);
        EXPECT_EQ(answer.text, std::string(2 * static_cast<size_t>(c.bytes), '0'));

        int length = -1;
        char text[600];
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(ICC_resetVB(kSlot, &length, text), c.sw);
        EXPECT_EQ(length, 2 * c.bytes);
        EXPECT_EQ(std::string(text), std::string(2 * static_cast<size_t>(c.bytes), '0'));
    }
    reader->tunnelFaults = sim::TunnelFaults{};
    reader->tunnelFaults.reset = sim::TunnelFault::Refused;
    int length = -1;
    char text[8] = "zzzzzzz";
    EXPECT_EQ(ICC_resetVB(kSlot, &length, text), 0xFFFF);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(text, "");
}

TEST_F(CardText, CommandTextLengthLimits)
{
    // 2048 characters: 1024 bytes decoded (the terminator lands on byte
    // 1024, the start of the response half); the block carries 512 of them.
    std::string full;
    Bytes decoded;
    for (int i = 0; i < 1024; ++i) {
        static const char digits[] = "0123456789ABCDEF";
        full += digits[(i >> 4) & 15];
        full += digits[i & 15];
        decoded.push_back(static_cast<uint8_t>(i));
    }
    card->SetApduHook([](const Bytes &) { return Bytes{0xAB, 0xCD, 0x90, 0x00}; });
    auto answer = Exchange(full, 2048);
    EXPECT_EQ(answer.sw, 0x9000);
    EXPECT_EQ(answer.text, "ABCD");  // the decoder's terminator did not disturb the response
    ASSERT_FALSE(Wire().empty());
    EXPECT_EQ(Wire()[0], test::SendCommand(Bytes(decoded.begin(), decoded.begin() + 512), 1024));

    // Beyond the work area, or negative: refused, nothing sent, text untouched.
    for (int textLength : {-1, -2048, 2049, 1 << 30}) {
        SCOPED_TRACE(textLength);
        ClearWire();
        std::string command = full + "00";
        answer = Exchange(command, textLength);
        EXPECT_EQ(answer.sw, 0xFFFF);
        EXPECT_EQ(answer.length, 0);
        EXPECT_EQ(answer.text, "");
        EXPECT_EQ(command, full + "00");
        EXPECT_TRUE(Wire().empty());
    }
}

// The text entry point and the byte entry point agree on the same input.
TEST_F(CardText, TextEqualsBytes)
{
    const Bytes apdu = {0x00, 0xB0, 0x00, 0x05, 0x0C};
    std::string command = "00B000050C";
    auto select = [&] {
        std::string s = "00A40000020101";
        Exchange(s, 14);
    };
    select();
    int length = 0;
    uint8_t response[256];
    const int sw = ICC_tsi_api(kSlot, 5, apdu.data(), &length, response);
    char expectedText[600];
    BinToCHex(expectedText, response, static_cast<unsigned>(length));
    select();
    const auto answer = Exchange(command, 10);
    EXPECT_EQ(answer.sw, sw);
    EXPECT_EQ(answer.length, 2 * length);
    EXPECT_EQ(answer.text, expectedText);
    EXPECT_EQ(answer.text, "636172642C20454620303130");  // "card, EF 010"
}

}  // namespace

namespace {

// Text in a page this process may only read: a write there faults.
class ReadOnlyText {
public:
    explicit ReadOnlyText(const std::string &text) : size_(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        void *page = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(page, MAP_FAILED);
        if (page == MAP_FAILED)
            return;
        page_ = static_cast<char *>(page);
        std::memcpy(page_, text.c_str(), text.size() + 1);
        EXPECT_EQ(mprotect(page_, size_, PROT_READ), 0);
    }
    ~ReadOnlyText()
    {
        if (page_ != nullptr)
            munmap(page_, size_);
    }
    ReadOnlyText(const ReadOnlyText &) = delete;
    ReadOnlyText &operator=(const ReadOnlyText &) = delete;
    char *Text() const { return page_; }

private:
    size_t size_;
    char *page_ = nullptr;
};

// Text that is already just its hexadecimal digits is never written, so the
// text exports take read-only memory and string constants.
TEST_F(CardText, DigitsOnlyTextInReadOnlyMemory)
{
    for (const bool t0 : {false, true}) {
        SCOPED_TRACE(t0 ? "ICC_tsi_apiT0VB" : "ICC_tsi_apiVB");
        const auto fn = t0 ? &ICC_tsi_apiT0VB : &ICC_tsi_apiVB;
        const ReadOnlyText select("00A4000C020101");
        ASSERT_NE(select.Text(), nullptr);
        char response[600] = {};
        int length = 0;
        ClearWire();
        EXPECT_EQ(fn(kSlot, 14, select.Text(), &length, response), 0x9000);
        EXPECT_EQ(SentApdu(), (Bytes{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01}));
        const ReadOnlyText read("00B0000004");
        EXPECT_EQ(fn(kSlot, 10, read.Text(), &length, response), 0x9000);
        EXPECT_EQ(std::string(response), "44656D6F");  // "Demo"
        EXPECT_EQ(std::string(read.Text()), "00B0000004");
    }
}

TEST(ReadOnlyTextExports, ShaAndDecoderLeaveDigitsOnlyTextUnwritten)
{
    const ReadOnlyText abc("616263");
    ASSERT_NE(abc.Text(), nullptr);
    char digest[41] = {};
    EXPECT_EQ(SHA1VB(abc.Text(), 6, digest), 1);
    EXPECT_EQ(std::string(digest), "A9993E364706816ABA3E25717850C26C9CD0D89D");  // FIPS 180-2, "abc"
    const ReadOnlyText mixed("0a1B2c");
    unsigned char out[8] = {};
    EXPECT_EQ(CHexToBin(out, mixed.Text(), 6), out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x0A, 0x1B, 0x2C, 0x00}));
    EXPECT_EQ(std::string(mixed.Text()), "0a1B2c");
}

// Text with anything but digits is rewritten in place, as it always was.
TEST(ReadOnlyTextExports, TextWithBlanksIsStillRewritten)
{
    char text[] = "61 62 63";
    char digest[41] = {};
    EXPECT_EQ(SHA1VB(text, 8, digest), 1);
    EXPECT_EQ(std::memcmp(text, "616263\0\0", 9), 0);
    char hex[] = "01 02\tAB";
    unsigned char out[8] = {};
    CHexToBin(out, hex, 8);
    EXPECT_EQ(std::memcmp(hex, "0102AB\0\0", 9), 0);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x01, 0x02, 0xAB}));
}

}  // namespace
