// SPDX-License-Identifier: BSD-3-Clause
// The pass-through request carried out in each Windows layout (the 32-bit
// one of the native build and the 32-bit DLL, the x64 one of the x64 DLL),
// as the x64 harness and simulated-reader DLL carry it out: the offsets the
// header names are the ones read and written, and a request in the other
// layout is refused, not misread.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/drive_provider.h"
#include "platform/scsi_pass_through.h"
#include "sim/drive_server.h"
#include "sim/scsi_device.h"
#include "sim/world.h"
#include "transport/passthrough/spt_buffer.h"

namespace {

template <typename Header>
std::vector<uint8_t> InquiryRequest(uint32_t dataLength)
{
    std::vector<uint8_t> buffer(sizeof(SptBufferOf<Header>), 0);
    Header h{};
    h.Length = sizeof(Header);
    h.CdbLength = 6;
    h.SenseInfoLength = kSptSenseInfoLength;
    h.DataIn = kScsiIoctlDataIn;
    h.DataTransferLength = dataLength;
    h.TimeOutValue = kSptTimeOutSeconds;
    h.DataBufferOffset = offsetof(SptBufferOf<Header>, Data);
    h.SenseInfoOffset = offsetof(SptBufferOf<Header>, Sense);
    const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    std::memcpy(h.Cdb, inquiry, sizeof inquiry);
    std::memcpy(buffer.data(), &h, sizeof h);
    return buffer;
}

template <typename Header>
void ExpectInquiryCarriedOut()
{
    sim::World world;
    world.Attach(0, std::make_shared<sim::Disk>());
    sim::DriveServer server(world);
    const int id = server.Open(0);
    ASSERT_GE(id, 0);
    std::vector<uint8_t> buffer = InquiryRequest<Header>(36);
    const size_t data = offsetof(SptBufferOf<Header>, Data);
    uint32_t returned = 0, error = 0;
    ASSERT_TRUE(platform::ExecutePassThroughAs<Header>(server, id, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                                       static_cast<uint32_t>(data + 36), &returned, &error))
        << error;
    EXPECT_EQ(returned, data + 36);
    Header back;
    std::memcpy(&back, buffer.data(), sizeof back);
    EXPECT_EQ(back.ScsiStatus, 0);
    EXPECT_EQ(back.DataTransferLength, 36u);
    // Standard INQUIRY data at the data offset: a direct-access device,
    // additional length 31.
    EXPECT_EQ(buffer[data] & 0x1F, 0);
    EXPECT_EQ(buffer[data + 4], 31);
    server.Close(id);
}

TEST(PassThroughLayout, EachLayoutIsCarriedOutAtItsOwnOffsets)
{
    ExpectInquiryCarriedOut<ScsiPassThrough32>();
    ExpectInquiryCarriedOut<ScsiPassThrough64>();
}

TEST(PassThroughLayout, ARequestInTheOtherLayoutIsRefused)
{
    sim::World world;
    world.Attach(0, std::make_shared<sim::Disk>());
    sim::DriveServer server(world);
    const int id = server.Open(0);
    ASSERT_GE(id, 0);
    constexpr uint32_t kErrorInvalidParameter = 87;
    uint32_t returned = 0, error = 0;
    std::vector<uint8_t> x86 = InquiryRequest<ScsiPassThrough32>(36);
    EXPECT_FALSE(
        platform::ExecutePassThroughAs<ScsiPassThrough64>(server, id, x86.data(), static_cast<uint32_t>(x86.size()),
                                                          static_cast<uint32_t>(x86.size()), &returned, &error));
    EXPECT_EQ(error, kErrorInvalidParameter);
    std::vector<uint8_t> x64 = InquiryRequest<ScsiPassThrough64>(36);
    error = 0;
    EXPECT_FALSE(
        platform::ExecutePassThroughAs<ScsiPassThrough32>(server, id, x64.data(), static_cast<uint32_t>(x64.size()),
                                                          static_cast<uint32_t>(x64.size()), &returned, &error));
    EXPECT_EQ(error, kErrorInvalidParameter);
    server.Close(id);
}

}  // namespace
