// SPDX-License-Identifier: BSD-3-Clause
// Command shaping and response assembly for the tunnel's limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcsc/apdu_shape.h"
#include "pcsc/device_name.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Filled(size_t n, uint8_t p3)
{
    Bytes b(n, 0x11);
    b[0] = 0x00;
    if (n > 4)
        b[4] = p3;
    return b;
}

struct ShapeCase {
    const char *what;
    Bytes command;
    bool taken;
    Bytes sent;  // when taken; empty: sent unchanged
};

TEST(ApduShape, CommandsTakenRefusedAndRewritten)
{
    const ShapeCase cases[] = {
        {"case 1", {0x00, 0xA4, 0x00, 0x00}, true, {}},
        {"case 2S", {0x00, 0xB0, 0x00, 0x00, 0x10}, true, {}},
        {"case 2S, Le 00 asks 256: sent as FF", {0x00, 0xB0, 0x01, 0x02, 0x00}, true, {0x00, 0xB0, 0x01, 0x02, 0xFF}},
        {"case 3S", {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01}, true, {}},
        {"case 4S", {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01, 0x20}, true, {}},
        {"case 4S, Le 00: sent as FF",
         {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00},
         true,
         {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01, 0xFF}},
        {"case 3S, the longest", Filled(5 + 255, 0xFF), true, {}},
        {"case 4S, the longest", Filled(6 + 255, 0xFF), true, {}},
        {"empty", {}, false, {}},
        {"three bytes", {0x00, 0xA4, 0x00}, false, {}},
        {"extended case 2", {0x00, 0xB0, 0x00, 0x00, 0x00, 0x01, 0x00}, false, {}},
        {"extended case 3", {0x00, 0xD6, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAA}, false, {}},
        {"Lc longer than the data", {0x00, 0xA4, 0x00, 0x00, 0x05, 0x3F}, false, {}},
        {"Lc shorter than the data", {0x00, 0xA4, 0x00, 0x00, 0x01, 0x3F, 0x00, 0x00}, false, {}},
        {"over the short form", Filled(6 + 255 + 1, 0xFF), false, {}},
        {"the tunnel's whole block", Filled(512, 0xFF), false, {}},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.what);
        pcsc::ShapedCommand shaped{};
        ASSERT_EQ(pcsc::ShapeCommand(c.command.data(), c.command.size(), &shaped), c.taken);
        if (!c.taken)
            continue;
        const Bytes expected = c.sent.empty() ? c.command : c.sent;
        EXPECT_EQ(Bytes(shaped.Bytes, shaped.Bytes + shaped.Length), expected);
    }
}

// The log says what is wrong with a refused command; an extended APDU is
// named as such, whatever its length.
TEST(ApduShape, RefusalsSayWhy)
{
    struct Case {
        const char *what;
        Bytes command;
        const char *reason;
    };
    const Case cases[] = {
        {"three bytes", {0x00, 0xA4, 0x00}, "shorter than the 4 bytes"},
        {"extended case 2, 7 bytes", {0x00, 0xB0, 0x00, 0x00, 0x00, 0x01, 0x00}, "extended length"},
        {"extended case 3, over 261 bytes", Filled(300, 0x00), "extended length"},
        {"over the short form", Filled(6 + 255 + 1, 0xFF), "longer than a short APDU"},
        {"Lc longer than the data", {0x00, 0xA4, 0x00, 0x00, 0x05, 0x3F}, "disagrees with its Lc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pcsc::ShapedCommand shaped{};
        ASSERT_FALSE(pcsc::ShapeCommand(c.command.data(), c.command.size(), &shaped));
        EXPECT_NE(std::string(pcsc::RefusalReason(c.command.data(), c.command.size())).find(c.reason),
                  std::string::npos);
    }
}

TEST(ApduShape, ResponsesAreDataThenStatusWord)
{
    const Bytes data = {0xDE, 0xAD, 0xBE};
    uint8_t out[pcsc::kMaxResponseLength] = {};
    size_t written = 99;

    // Data came back: the tunnel has no status word of the card's for it.
    ASSERT_TRUE(pcsc::BuildResponse(data.data(), data.size(), 0x9000, out, sizeof out, &written));
    EXPECT_EQ(Bytes(out, out + written), (Bytes{0xDE, 0xAD, 0xBE, 0x90, 0x00}));

    ASSERT_TRUE(pcsc::BuildResponse(nullptr, 0, 0x6A82, out, sizeof out, &written));
    EXPECT_EQ(Bytes(out, out + written), (Bytes{0x6A, 0x82}));

    const Bytes full(255, 0x5A);
    ASSERT_TRUE(pcsc::BuildResponse(full.data(), full.size(), 0x9000, out, sizeof out, &written));
    EXPECT_EQ(written, 257u);
    EXPECT_EQ(out[255], 0x90);
    EXPECT_EQ(out[256], 0x00);

    // Too small a buffer, or more than the tunnel can have carried.
    EXPECT_FALSE(pcsc::BuildResponse(data.data(), data.size(), 0x9000, out, 4, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(pcsc::BuildResponse(nullptr, 0, 0x9000, out, 1, &written));
    const Bytes over(256, 0);
    EXPECT_FALSE(pcsc::BuildResponse(over.data(), over.size(), 0x9000, out, sizeof out, &written));
}

TEST(DeviceName, FormsTheDriverTakes)
{
    struct Case {
        const char *name;
        pcsc::DeviceKind kind;
        int number;
    };
    using pcsc::DeviceKind;
    const Case cases[] = {
        {"talven:USB1", DeviceKind::Reader, 1},
        {"talven:USB9", DeviceKind::Reader, 9},
        {"talven:USB10", DeviceKind::Reader, 10},
        {"talven:USB19", DeviceKind::Reader, 19},
        {"talven:sim", DeviceKind::Simulated, 1},
        {"talven:USB0", DeviceKind::Unknown, 0},
        {"talven:USB20", DeviceKind::Unknown, 0},
        {"talven:USB01", DeviceKind::Unknown, 0},
        {"talven:USB100", DeviceKind::Unknown, 0},
        {"talven:USB1x", DeviceKind::Unknown, 0},
        {"talven:USB", DeviceKind::Unknown, 0},
        {"talven:usb1", DeviceKind::Unknown, 0},
        {"talven:sim1", DeviceKind::Simulated, 1},
        {"talven:sim2", DeviceKind::Simulated, 2},
        {"talven:sim19", DeviceKind::Simulated, 19},
        {"talven:sim20", DeviceKind::Unknown, 0},
        {"talven:sim0", DeviceKind::Unknown, 0},
        {"talven:sim02", DeviceKind::Unknown, 0},
        {"talven:sim:2", DeviceKind::Unknown, 0},
        {"talven:simulated", DeviceKind::Unknown, 0},
        {"talven:", DeviceKind::Unknown, 0},
        {"USB1", DeviceKind::Unknown, 0},
        {"/dev/null", DeviceKind::Unknown, 0},
        {"usb:1234/5678:libudev:0:/dev/bus/usb/001/002", DeviceKind::Unknown, 0},
        {"", DeviceKind::Unknown, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const pcsc::DeviceName parsed = pcsc::ParseDeviceName(c.name);
        EXPECT_EQ(parsed.Kind, c.kind);
        if (c.kind != DeviceKind::Unknown) {
            EXPECT_EQ(parsed.Number, c.number);
        }
    }
    EXPECT_EQ(pcsc::ParseDeviceName(nullptr).Kind, DeviceKind::Unknown);
}

}  // namespace
