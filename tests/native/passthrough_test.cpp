// SPDX-License-Identifier: BSD-3-Clause
// The pass-through back end: the request as the system receives it, the
// drive loop, and sense and data copied back.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/posix/control.h"
#include "sim/world.h"
#include "tests/native/sim_fixture.h"
#include "transport/core.h"
#include "transport/passthrough/passthrough.h"
#include "transport/passthrough/spt_buffer.h"

namespace {

// A drive provider that keeps a copy of the raw request buffer as the system
// receives it and answers from one simulated device.
class CapturingDrives final : public platform::DriveProvider {
public:
    explicit CapturingDrives(std::shared_ptr<sim::Device> device) : device_(std::move(device)) {}
    int Open(unsigned drive) override { return drive == 0 ? 1 : -1; }
    void Close(int) override {}
    bool Execute(int, platform::ScsiExchange &x) override
    {
        raw.assign(x.request, x.request + x.requestSize);
        requestSize = x.requestSize;
        replySize = x.replySize;
        if (fail)
            return false;
        const sim::Outcome o = device_->Execute(x.cdb, x.cdbLength, x.direction, x.data, x.dataLength);
        x.scsiStatus = o.status;
        x.transferred = o.transferred;
        if (!o.sense.empty())
            std::memcpy(x.sense, o.sense.data(), std::min<size_t>(x.senseLength, o.sense.size()));
        return o.reached;
    }

    std::vector<uint8_t> raw;
    uint32_t requestSize = 0;
    uint32_t replySize = 0;
    bool fail = false;

private:
    std::shared_ptr<sim::Device> device_;
};

// A device that sends fewer bytes than asked and marks what it sent.
class ShortDevice final : public sim::Device {
public:
    ShortDevice() : Device(sim::Identity{}) {}

protected:
    sim::Outcome Handle(const uint8_t *, size_t, uint8_t, uint8_t *data, uint32_t) override
    {
        std::memset(data, 0xAB, 3);
        return sim::Good(3);
    }
};

class PassThroughRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = std::make_shared<ShortDevice>();
        drives = std::make_unique<CapturingDrives>(device);
        platform::SetDriveProvider(drives.get());
        record = GetDeviceHandle_NT('0');
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        OD_CloseDevice_NT(record);
        platform::SetDriveProvider(nullptr);
    }
    uint32_t Le32(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, drives->raw.data() + at, 4);
        return v;
    }

    std::shared_ptr<ShortDevice> device;
    std::unique_ptr<CapturingDrives> drives;
    DeviceRecord *record = nullptr;
};

TEST_F(PassThroughRequest, HeaderBytesAsTheSystemReceivesThem)
{
    const uint8_t cdb[12] = {0xFE, 0x02, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t data[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(OD_DeviceIO_NT(record, cdb, 12, 7, data, kDirectionOut).Outcome, CommandOutcome::Done);
    const std::vector<uint8_t> &r = drives->raw;
    ASSERT_EQ(r.size(), 135248u);
    EXPECT_EQ(drives->requestSize, 135248u);
    EXPECT_EQ(drives->replySize, 87u);  // data length + 80, in both directions
    EXPECT_EQ(r[0] | r[1] << 8, 44);    // Length
    EXPECT_EQ(r[2], 0);                 // ScsiStatus
    EXPECT_EQ(r[3] | r[4] | r[5], 0);   // PathId, TargetId, Lun
    EXPECT_EQ(r[6], 12);                // CdbLength
    EXPECT_EQ(r[7], 24);                // SenseInfoLength
    EXPECT_EQ(r[8], 0);                 // DataIn: to the device
    EXPECT_EQ(Le32(12), 7u);            // DataTransferLength
    EXPECT_EQ(Le32(16), 10u);           // TimeOutValue, seconds
    EXPECT_EQ(Le32(20), 80u);           // DataBufferOffset
    EXPECT_EQ(Le32(24), 48u);           // SenseInfoOffset
    EXPECT_TRUE(std::equal(cdb, cdb + 12, r.begin() + 28));
    EXPECT_TRUE(std::all_of(r.begin() + 40, r.begin() + 80, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(data, data + 7, r.begin() + 80));
    EXPECT_TRUE(std::all_of(r.begin() + 87, r.end(), [](uint8_t b) { return b == 0; }));
}

// The request buffer is kept per drive: what one command carried never
// shows in the next one's request.
TEST_F(PassThroughRequest, NothingOfAnEarlierCommandStaysInTheRequest)
{
    const uint8_t cdb[12] = {0xFE, 0x02, 5};
    std::vector<uint8_t> big(4096, 0xA5);
    ASSERT_EQ(OD_DeviceIO_NT(record, cdb, 12, static_cast<uint32_t>(big.size()), big.data(), kDirectionOut).Outcome,
              CommandOutcome::Done);
    const uint8_t inCdb[16] = {0xFE, 0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    uint8_t in[600];
    ASSERT_EQ(OD_DeviceIO_NT(record, inCdb, 16, sizeof in, in, kDirectionIn).Outcome, CommandOutcome::Done);
    uint8_t one[2] = {0x11, 0x22};
    const uint8_t small[6] = {0xFE, 0x02};
    ASSERT_EQ(OD_DeviceIO_NT(record, small, 6, 2, one, kDirectionOut).Outcome, CommandOutcome::Done);
    const std::vector<uint8_t> &r = drives->raw;
    EXPECT_EQ(r[7], 24);  // SenseInfoLength as built, not as the last command left it
    EXPECT_TRUE(std::all_of(r.begin() + 34, r.begin() + 80, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(r[80], 0x11);
    EXPECT_EQ(r[81], 0x22);
    EXPECT_TRUE(std::all_of(r.begin() + 82, r.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(PassThroughRequest, DataInCopiesTheRequestedLengthWithZerosForMissingBytes)
{
    const uint8_t cdb[12] = {0xFE, 0x04};
    uint8_t data[16];
    std::memset(data, 0x55, sizeof data);
    const CommandResult result = OD_DeviceIO_NT(record, cdb, 12, 8, data, kDirectionIn);
    ASSERT_EQ(result.Outcome, CommandOutcome::Done);
    EXPECT_EQ(drives->raw[8], 1);  // DataIn
    EXPECT_EQ(drives->replySize, 88u);
    EXPECT_EQ(result.BytesTransferred, 3u);  // from DataTransferLength as the system lowered it
    const uint8_t expected[16] = {0xAB, 0xAB, 0xAB, 0, 0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(std::memcmp(data, expected, sizeof data), 0);
}

TEST_F(PassThroughRequest, SenseIsCopiedOnEveryPath)
{
    // A disk answers a vendor opcode with CHECK CONDITION.
    auto disk = std::make_shared<sim::Disk>();
    CapturingDrives diskDrives(disk);
    platform::SetDriveProvider(&diskDrives);
    DeviceRecord *diskRecord = GetDeviceHandle_NT('0');
    ASSERT_NE(diskRecord, nullptr);
    const uint8_t cdb[12] = {0xEE, 0, 0, 0, 0, 0, 24};
    uint8_t reply[24] = {};
    const CommandResult refused = OD_DeviceIO_NT(diskRecord, cdb, 12, 24, reply, kDirectionIn);
    EXPECT_EQ(refused.Outcome, CommandOutcome::CheckCondition);
    EXPECT_EQ(SenseCodeOf(refused), 0x052000);
    EXPECT_EQ(OD_GetSenseCode(diskRecord), 0x052000);
    EXPECT_EQ(diskRecord->SenseData[0], 0x70);

    // A failed device control leaves what the system wrote: zeros here.
    diskDrives.fail = true;
    const CommandResult failed = OD_DeviceIO_NT(diskRecord, cdb, 12, 24, reply, kDirectionIn);
    EXPECT_EQ(failed.Outcome, CommandOutcome::TransportError);
    EXPECT_EQ(failed.OsError, 1117u);  // ERROR_IO_DEVICE
    EXPECT_EQ(OD_GetSenseCode(diskRecord), 0);
    OD_CloseDevice_NT(diskRecord);
    platform::SetDriveProvider(drives.get());
}

TEST_F(PassThroughRequest, RequestsBeyondTheBufferAreRefusedUnsent)
{
    const uint8_t cdb[17] = {0x12};
    uint8_t data[8] = {};
    drives->raw.clear();
    for (const CommandResult &r :
         {OD_DeviceIO_NT(record, cdb, 17, 8, data, kDirectionIn), OD_DeviceIO_NT(record, cdb, 0, 8, data, kDirectionIn),
          OD_DeviceIO_NT(record, cdb, 6, kSptDataCapacity + 1, nullptr, kDirectionIn)}) {
        EXPECT_EQ(r.Outcome, CommandOutcome::NotSent);
        EXPECT_EQ(r.Reason, NotSentReason::BadRequest);
    }
    EXPECT_TRUE(drives->raw.empty());
}

class DriveLoop : public test::SimFixture {
protected:
    std::vector<char> Enumerate(int capacity)
    {
        DeviceRecord *list[60] = {};
        int count = -1;
        DiskInit(list, capacity, &count);
        std::vector<char> letters;
        for (int i = 0; i < count; ++i) {
            letters.push_back(static_cast<char>(list[i]->DriveLetter));
            OD_CloseDevice(list[i]);
        }
        return letters;
    }
};

TEST_F(DriveLoop, GoesOnOverGapsAndStopsAtCapacity)
{
    AddDisk(1);
    AddReader(3);
    AddDisk(9);
    AddDisk(12);  // drive 12: the character '0' + 12
    AddDisk(20);  // beyond the drive numbers that are tried
    EXPECT_EQ(Enumerate(60), (std::vector<char>{'1', '3', '9', '<'}));
    EXPECT_EQ(Enumerate(1), (std::vector<char>{'1'}));
    EXPECT_EQ(Enumerate(2), (std::vector<char>{'1', '3'}));
    EXPECT_EQ(drives->Drives().OpenCount(), 0);
}

TEST_F(DriveLoop, DriveRejectingInquiryKeepsARecordWithEmptyTexts)
{
    AddDisk(0)->inquiryFails = true;
    DeviceRecord *list[60] = {};
    int count = 0;
    DiskInit(list, 60, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0]->VID, "");
    EXPECT_STREQ(list[0]->PID, "");
    EXPECT_STREQ(list[0]->Revision, "");
    EXPECT_EQ(list[0]->DriveLetter, '0');
    EXPECT_EQ(list[0]->BackEndId, 0u);
    OD_CloseDevice(list[0]);
}

}  // namespace
