// SPDX-License-Identifier: BSD-3-Clause
// The ATR decoder against answers to reset whose reading ISO/IEC 7816-3
// (interface bytes, tables 7 and 8 for Fi and Di) and ISO/IEC 7816-4
// (historical bytes) fix: the expected fields below are taken from those
// tables, byte by byte. Malformed answers are decoded as far as they go,
// with the fault named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/atr_decode.h"
#include "tools/hex.h"

namespace {

struct Field {
    const char *name;
    const char *meaningPart;  // "" when only the name and order matter
};

struct AtrCase {
    const char *what;
    const char *atr;
    std::vector<Field> fields;  // every byte, in order
    std::vector<int> protocols;
    tool::TckState tck;
    const char *faultPart;  // "" for a well-formed ATR
};

std::vector<uint8_t> Bytes(const char *hex) { return tool::ParseHex(hex, "test ATR"); }

TEST(AtrDecode, AnswersToResetDecodeAsTheStandardReadsThem)
{
    using tool::TckState;
    const AtrCase cases[] = {
        {"no interface bytes, two historical",
         "3B 02 14 50",
         {{"TS", "direct convention"}, {"T0", "no interface bytes follow; 2 historical bytes"}},
         {0},
         TckState::Absent,
         ""},
        {"inverse convention",
         "3F 00",
         {{"TS", "inverse convention"}, {"T0", "0 historical bytes"}},
         {0},
         TckState::Absent,
         ""},
        // TB1 and TC1 zero, compact-TLV historical bytes ending in a status indicator.
        {"T=0 with TB1 TC1",
         "3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00",
         {{"TS", ""},
          {"T0", "TB1 TC1 follow; 14 historical bytes"},
          {"TB1", "VPP not connected"},
          {"TC1", "extra guard time N = 0"}},
         {0},
         TckState::Absent,
         ""},
        // T=1 only: IFSC 254, BWI 4, CWI 5 (CWT = 2^5 + 11 etu), so TCK is sent.
        {"T=1 basic",
         "3B E0 00 00 81 31 FE 45 EB",
         {{"TS", ""},
          {"T0", "TB1 TC1 TD1 follow; 0 historical"},
          {"TB1", ""},
          {"TC1", ""},
          {"TD1", "TD2 follows; T=1"},
          {"TD2", "TA3 TB3 follow; T=1"},
          {"TA3", "IFSC = 254 bytes"},
          {"TB3", "BWI = 4: BWT = 11 etu + 15360 x 372 / f; CWI = 5: CWT = 43 etu"},
          {"TCK", "correct"}},
         {1},
         TckState::Correct,
         ""},
        // Fi index 9 is 512 (5 MHz), Di index 6 is 32: 16 clock cycles per etu.
        {"TA1 512/32",
         "3B 11 96 80",
         {{"TS", ""},
          {"T0", "TA1 follows; 1 historical"},
          {"TA1", "Fi = 512, f max = 5 MHz, Di = 32 (16 clock cycles per etu)"}},
         {0},
         TckState::Absent,
         ""},
        {"TA1 default",
         "3B 10 11",
         {{"TS", ""}, {"T0", ""}, {"TA1", "Fi = 372, f max = 5 MHz, Di = 1 (372 clock"}},
         {0},
         TckState::Absent,
         ""},
        {"TA1 Di 12",
         "3B 10 18",
         {{"TS", ""}, {"T0", ""}, {"TA1", "Di = 12 (31 clock cycles per etu)"}},
         {0},
         TckState::Absent,
         ""},
        {"TA1 reserved Fi and Di",
         "3B 10 7A",
         {{"TS", ""}, {"T0", ""}, {"TA1", "Fi reserved (7), Di reserved (10)"}},
         {0},
         TckState::Absent,
         ""},
        // T=0 and T=1 offered, then T=15: clock stop not supported, classes A and B.
        {"T=0, T=1 and global bytes",
         "3B D0 18 FF 80 B1 FE 45 1F 03 A1",
         {{"TS", ""},
          {"T0", "TA1 TC1 TD1 follow"},
          {"TA1", "Fi = 372, f max = 5 MHz, Di = 12"},
          {"TC1", "N = 255: least guard time"},
          {"TD1", "TD2 follows; T=0"},
          {"TD2", "TA3 TB3 TD3 follow; T=1"},
          {"TA3", "IFSC = 254"},
          {"TB3", "BWI = 4"},
          {"TD3", "TA4 follows; T=15"},
          {"TA4", "clock stop not supported; classes A (5 V), B (3 V)"},
          {"TCK", "correct"}},
         {0, 1},
         TckState::Correct,
         ""},
        // TA2: specific mode; TC2: the T=0 waiting time integer.
        {"specific mode and WI",
         "3B 90 96 50 80 0A",
         {{"TS", ""},
          {"T0", ""},
          {"TA1", ""},
          {"TD1", "TA2 TC2 follow; T=0"},
          {"TA2", "specific mode, unable to change; parameters of the interface bytes; protocol T=0"},
          {"TC2", "WI = 10: WT = 9600 x Fi clock cycles"}},
         {0},
         TckState::Absent,
         ""},
        {"T=1 CRC",
         "3B 80 81 41 01 41",
         {{"TS", ""},
          {"T0", ""},
          {"TD1", "TD2 follows; T=1"},
          {"TD2", "TC3 follows; T=1"},
          {"TC3", "error detection code CRC"},
          {"TCK", "correct"}},
         {1},
         TckState::Correct,
         ""},
        // Faults.
        {"empty", "", {}, {}, TckState::Absent, "empty"},
        {"no initial character", "3A 00", {{"TS", "neither direct"}}, {}, TckState::Absent, "TS 3A"},
        {"ends after TS", "3B", {{"TS", ""}}, {}, TckState::Absent, "where T0 should follow"},
        {"ends before TD1",
         "3B 90 96",
         {{"TS", ""}, {"T0", ""}, {"TA1", ""}},
         {},
         TckState::Absent,
         "where TD1 should follow"},
        {"short historical bytes",
         "3B 02 14",
         {{"TS", ""}, {"T0", ""}},
         {0},
         TckState::Absent,
         "T0 announces 2 historical bytes, 1 follow"},
        {"wrong TCK",
         "3B E0 00 00 81 31 FE 45 EC",
         {{"TS", ""},
          {"T0", ""},
          {"TB1", ""},
          {"TC1", ""},
          {"TD1", ""},
          {"TD2", ""},
          {"TA3", ""},
          {"TB3", ""},
          {"TCK", "wrong, EB expected"}},
         {1},
         TckState::Wrong,
         "TCK is EC, the bytes T0 to TCK give EB"},
        {"missing TCK",
         "3B E0 00 00 81 31 FE 45",
         {{"TS", ""}, {"T0", ""}, {"TB1", ""}, {"TC1", ""}, {"TD1", ""}, {"TD2", ""}, {"TA3", ""}, {"TB3", ""}},
         {1},
         TckState::Missing,
         "TCK is missing"},
        {"byte after a T=0 ATR",
         "3B 00 00",
         {{"TS", ""}, {"T0", ""}},
         {0},
         TckState::Absent,
         "1 byte after the end of the ATR (no TCK is sent when only T=0 is indicated)"},
        {"compact-TLV overrun",
         "3B 03 80 45 01",
         {{"TS", ""}, {"T0", ""}},
         {0},
         TckState::Absent,
         "historical bytes: compact-TLV object 45 (initial access data) announces 5 bytes, 1 follow"},
        {"longer than 33 bytes",
         "3B 8F 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
         {},
         {0},
         TckState::Absent,
         "34 bytes, at most 33"},
        // A chain of TD bytes that never ends is not followed past byte 33.
        {"endless interface bytes",
         "3B 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 80 "
         "80 80 80 80 80 80 80 80 80 80 80 80",
         {},
         {0},
         TckState::Absent,
         "run past 33 bytes, the longest ATR allowed (TD32 would be byte 34)"},
    };
    for (const AtrCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> atr = Bytes(c.atr);
        const tool::AtrDecoding d = tool::DecodeAtr(atr.data(), atr.size());
        if (!c.fields.empty()) {
            ASSERT_EQ(d.bytes.size(), c.fields.size());
            for (size_t i = 0; i < c.fields.size(); ++i) {
                EXPECT_EQ(d.bytes[i].name, c.fields[i].name);
                EXPECT_NE(d.bytes[i].meaning.find(c.fields[i].meaningPart), std::string::npos)
                    << d.bytes[i].name << ": " << d.bytes[i].meaning;
            }
            // The bytes the decoder names are the ATR's own, in order.
            for (size_t i = 0; i < d.bytes.size(); ++i)
                EXPECT_EQ(d.bytes[i].value, atr[i]);
        }
        EXPECT_EQ(d.protocols, c.protocols);
        EXPECT_EQ(d.tck, c.tck);
        if (c.faultPart[0] == '\0')
            EXPECT_EQ(d.fault, "");
        else
            EXPECT_NE(d.fault.find(c.faultPart), std::string::npos) << d.fault;
    }
}

struct HistoricalCase {
    const char *what;
    const char *bytes;
    const char *categoryPart;
    std::vector<std::pair<std::string, std::string>> objects;  // name, meaning part
    const char *faultPart;
};

TEST(AtrDecode, HistoricalBytesByCategory)
{
    const HistoricalCase cases[] = {
        {"compact-TLV with status indicator",
         "80 31 80 66 B0 84 12 01 6E 01 83 00 90 00",
         "compact-TLV",
         {{"card service data", "selection by full DF name; master file present"},
          {"pre-issuing data", ""},
          {"status indicator", "life cycle status 00 (no information given), status word 90 00 (success)"}},
         ""},
        // Category 00: the last three bytes are the status indicator, outside the objects.
        {"category 00",
         "00 73 C0 01 80 05 90 00",
         "status indicator in the last 3 bytes",
         {{"card capabilities",
           "selection: DF by full name, DF by partial name; command chaining yes, extended "
           "Lc and Le no, logical channels: 1"},
          {"status indicator", "operational, activated"}},
         ""},
        {"category 00 too short", "00 90 00", "", {}, "needs the 3-byte status indicator"},
        {"application identifier", "80 F5 F0 54 41 4C 56", "compact-TLV", {{"application identifier", ""}}, ""},
        {"DIR data reference", "10 8A", "DIR data reference", {}, ""},
        {"DIR data reference too long", "10 8A 00", "DIR data reference", {}, "exactly one byte"},
        {"reserved category", "85 00", "reserved for future use", {}, ""},
        {"proprietary", "4A 43", "proprietary", {}, ""},
        {"status word only",
         "80 82 6A 82",
         "compact-TLV",
         {{"status indicator", "status word 6A 82 (file not found)"}},
         ""},
    };
    for (const HistoricalCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> b = Bytes(c.bytes);
        const tool::HistoricalBytes h = tool::DecodeHistoricalBytes(b.data(), b.size());
        EXPECT_NE(h.category.find(c.categoryPart), std::string::npos) << h.category;
        ASSERT_EQ(h.objects.size(), c.objects.size());
        for (size_t i = 0; i < c.objects.size(); ++i) {
            EXPECT_EQ(h.objects[i].name, c.objects[i].first);
            EXPECT_NE(h.objects[i].meaning.find(c.objects[i].second), std::string::npos) << h.objects[i].meaning;
        }
        if (c.faultPart[0] == '\0')
            EXPECT_EQ(h.fault, "");
        else
            EXPECT_NE(h.fault.find(c.faultPart), std::string::npos) << h.fault;
    }
}

// Answers to reset of real cards, as printed in public documents: the
// PC/SC storage-card ATRs that contactless readers make up (PC/SC Part 3
// and its supplemental document; the readers' manuals print the same
// bytes), an ISO/IEC 14443-4 card through the same readers, and contact
// cards and tokens as their makers publish them. Each is well-formed, its
// TCK right, and its historical bytes read in their own layout.
struct RealAtr {
    const char *what;
    const char *atr;
    std::vector<int> protocols;
    const char *categoryPart;
    std::vector<std::pair<std::string, std::string>> objects;  // name part, meaning part
};

TEST(AtrDecode, RealAnswersToReset)
{
    const char *pcsc = "application identifier (BER-TLV 4F)";
    const RealAtr cases[] = {
        {"storage card, 14443 A, 1K",
         "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A",
         {0, 1},
         "the PC/SC storage-card layout",
         {{pcsc,
           "PC/SC storage card: RID A0 00 00 03 06, standard 03 (ISO/IEC 14443 A, part 3), card name 00 01 "
           "(MIFARE Standard 1K), RFU 00 00 00 00"}}},
        {"storage card, 14443 A, 4K",
         "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 02 00 00 00 00 69",
         {0, 1},
         "the PC/SC storage-card layout",
         {{pcsc, "card name 00 02 (MIFARE Standard 4K)"}}},
        {"storage card, 14443 A, Ultralight",
         "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 03 00 00 00 00 68",
         {0, 1},
         "the PC/SC storage-card layout",
         {{pcsc, "card name 00 03 (MIFARE Ultralight)"}}},
        {"ISO/IEC 14443-4 card through a contactless reader", "3B 81 80 01 80 80", {0, 1}, "80: compact-TLV", {}},
        {"ISO/IEC 14443-4 card with capabilities",
         "3B 8A 80 01 00 31 C1 73 C8 40 00 00 90 00 90",
         {0, 1},
         "status indicator in the last 3 bytes",
         {{"card service data", ""},
          {"card capabilities", "selection: DF by full name, DF by partial name, implicit DF selection"},
          {"status indicator", "status word 90 00 (success)"}}},
        {"contact card, T=0, compact-TLV",
         "3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00",
         {0},
         "compact-TLV",
         {{"card service data", ""}, {"pre-issuing data", ""}, {"status indicator", "90 00"}}},
        {"contact card, T=0 and T=1, text in the historical bytes",
         "3B FE 94 00 FF 80 B1 FA 45 1F 03 45 73 74 45 49 44 20 76 65 72 20 31 2E 30 43",
         {0, 1},
         "proprietary",
         {}},
        {"USB token, T=1", "3B F8 13 00 00 81 31 FE 15 59 75 62 69 6B 65 79 34 D4", {1}, "proprietary", {}},
        {"USB token with NFC, T=1",
         "3B FC 13 00 00 81 31 FE 15 59 75 62 69 6B 65 79 4E 45 4F 72 33 E1",
         {1},
         "proprietary",
         {}},
    };
    for (const RealAtr &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> atr = Bytes(c.atr);
        const tool::AtrDecoding d = tool::DecodeAtr(atr.data(), atr.size());
        EXPECT_EQ(d.fault, "");
        EXPECT_EQ(d.protocols, c.protocols);
        EXPECT_EQ(d.tck, d.protocols == std::vector<int>{0} ? tool::TckState::Absent : tool::TckState::Correct);
        EXPECT_NE(d.historicalDecoding.category.find(c.categoryPart), std::string::npos)
            << d.historicalDecoding.category;
        ASSERT_EQ(d.historicalDecoding.objects.size(), c.objects.size());
        for (size_t i = 0; i < c.objects.size(); ++i) {
            EXPECT_EQ(d.historicalDecoding.objects[i].name, c.objects[i].first);
            EXPECT_NE(d.historicalDecoding.objects[i].meaning.find(c.objects[i].second), std::string::npos)
                << d.historicalDecoding.objects[i].meaning;
        }
    }
    // "4F" is also compact-TLV (initial access data, 15 bytes): that reading
    // stands where it fits, the storage-card one only where it does not.
    const std::vector<uint8_t> compact = Bytes("80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 00 00");
    const tool::HistoricalBytes h = tool::DecodeHistoricalBytes(compact.data(), compact.size());
    ASSERT_EQ(h.objects.size(), 1u);
    EXPECT_EQ(h.objects[0].name, "initial access data");
    EXPECT_EQ(h.fault, "");
    // An identifier of another provider is shown, not read as PC/SC's.
    const std::vector<uint8_t> other = Bytes("80 4F 07 A0 00 00 00 03 10 10");
    const tool::HistoricalBytes o = tool::DecodeHistoricalBytes(other.data(), other.size());
    ASSERT_EQ(o.objects.size(), 1u);
    EXPECT_EQ(o.objects[0].value, Bytes("A0 00 00 00 03 10 10"));
    EXPECT_EQ(o.objects[0].meaning, "");
    EXPECT_EQ(o.fault, "");
}

// Every prefix of a good ATR is a fault the decoder names, never a crash or
// a well-formed reading.
TEST(AtrDecode, EveryCutOfAnAtrIsNamed)
{
    const std::vector<uint8_t> atr = Bytes("3B D0 18 FF 80 B1 FE 45 1F 03 A1");
    for (size_t n = 0; n < atr.size(); ++n) {
        SCOPED_TRACE(n);
        const tool::AtrDecoding d = tool::DecodeAtr(atr.data(), n);
        EXPECT_NE(d.fault, "");
    }
    EXPECT_EQ(tool::DecodeAtr(atr.data(), atr.size()).fault, "");
}

}  // namespace
