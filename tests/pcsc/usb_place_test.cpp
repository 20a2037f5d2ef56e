// SPDX-License-Identifier: BSD-3-Clause
// Where sysfs puts a reader's sg node on the USB: bus and device number, the
// USB device's serial or its port path, the channel id made of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pcsc/usb_place.h"
#include "tests/native/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A sysfs tree shaped as the kernel makes it for a USB disk: the USB device
// (busnum, devnum, serial), its interface, the SCSI host, target and device,
// and the scsi_generic class entry whose device link leads there.
class UsbPlaceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string made = MakeScratchDirectory("usb-place");
        ASSERT_FALSE(made.empty());
        root = made;
        fs::create_directories(root / "class/scsi_generic");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path &file, const std::string &text) { std::ofstream(file) << text << "\n"; }

    // Returns the USB device's directory.
    fs::path Reader(const std::string &sg, const std::string &port, unsigned bus, unsigned dev)
    {
        const fs::path usb = root / "devices/pci0000:00/0000:00:14.0/usb1" / port;
        const fs::path scsi = usb / (port + ":1.0") / "host3/target3:0:0/3:0:0:0";
        fs::create_directories(scsi);
        Write(usb / "busnum", std::to_string(bus));
        Write(usb / "devnum", std::to_string(dev));
        fs::create_directories(root / "class/scsi_generic" / sg);
        fs::create_directory_symlink(scsi, root / "class/scsi_generic" / sg / "device");
        return usb;
    }

    fs::path root;
};

TEST_F(UsbPlaceTree, SerialWhenTheDeviceHasOne)
{
    Write(Reader("sg2", "1-1.2", 1, 7) / "serial", "A1B2C3");
    pcsc::UsbPlace place;
    ASSERT_TRUE(pcsc::FindUsbPlace(root.string(), "sg2", &place));
    EXPECT_EQ(place.Bus, 1u);
    EXPECT_EQ(place.Device, 7u);
    EXPECT_EQ(place.StableId, "A1B2C3");
    EXPECT_EQ(pcsc::UsbChannelId(place), 0x00200107u);
}

TEST_F(UsbPlaceTree, PortPathWithoutASerial)
{
    Reader("sg4", "2-3", 2, 12);
    pcsc::UsbPlace place;
    ASSERT_TRUE(pcsc::FindUsbPlace(root.string(), "sg4", &place));
    EXPECT_EQ(place.StableId, "2-3");
    EXPECT_EQ(pcsc::UsbChannelId(place), 0x0020020Cu);
}

TEST_F(UsbPlaceTree, NoPlaceForWhatSysfsCannotTell)
{
    pcsc::UsbPlace place;
    EXPECT_FALSE(pcsc::FindUsbPlace(root.string(), "sg9", &place));        // no such node
    EXPECT_FALSE(pcsc::FindUsbPlace(root.string(), "../../etc", &place));  // not a node name
    // A SCSI device on no USB device (a SATA disk, say).
    const fs::path sata = root / "devices/pci0000:00/ata1/host0/target0:0:0/0:0:0:0";
    fs::create_directories(sata);
    fs::create_directories(root / "class/scsi_generic/sg0");
    fs::create_directory_symlink(sata, root / "class/scsi_generic/sg0/device");
    EXPECT_FALSE(pcsc::FindUsbPlace(root.string(), "sg0", &place));
    // A serial that is not printable text is not passed on: the port path is.
    Write(Reader("sg5", "1-4", 1, 3) / "serial", std::string("\x01\x02", 2));
    ASSERT_TRUE(pcsc::FindUsbPlace(root.string(), "sg5", &place));
    EXPECT_EQ(place.StableId, "1-4");
}

}  // namespace
