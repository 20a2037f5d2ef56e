// SPDX-License-Identifier: BSD-3-Clause
// The Linux drives without a device: which SCSI generic nodes a sysfs tree
// of our own offers as drives, that no other node is opened, and how SG_IO's
// reports and errno values become the failures the Windows call gives.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/sg_drives.h"
#include "platform/linux/sg_io.h"
#include "platform/linux/sg_nodes.h"
#include "platform/posix/control.h"
#include "platform/scsi_pass_through.h"
#include "platform/win32.h"
#include "tests/native/scratch_dir.h"
#include "transport/passthrough/spt_buffer.h"

namespace fs = std::filesystem;
using platform::linux_sg::SgNode;

namespace {

// A sysfs tree with the shapes the kernel gives: scsi_generic class entries
// whose device link leads to a SCSI device somewhere below the devices tree.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string made = MakeScratchDirectory("talven-sysfs");
        ASSERT_FALSE(made.empty());
        root = made;
        fs::create_directories(root / "bus/usb");
        fs::create_directories(root / "bus/pci");
        fs::create_directories(root / "class/scsi_generic");
        fs::create_directories(root / "dev");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path &file, const std::string &text) { std::ofstream(file) << text << "\n"; }

    // A USB interface directory (device/interface names as the kernel makes them).
    fs::path UsbInterface(const std::string &path)
    {
        const fs::path dir = root / "devices" / path;
        fs::create_directories(dir);
        Write(dir / "bInterfaceClass", "08");
        fs::create_directory_symlink(root / "bus/usb", dir / "subsystem");
        return dir;
    }

    // A SCSI device below `parent` with an sg node in the class directory.
    void Node(unsigned number, const fs::path &parent, int type, const std::string &vendor = "VENDOR  ",
              bool withDev = true)
    {
        const std::string hctl = std::to_string(number) + ":0:0:0";
        const fs::path device =
            parent / ("host" + std::to_string(number)) / ("target" + std::to_string(number) + ":0:0") / hctl;
        fs::create_directories(device);
        Write(device / "type", std::to_string(type));
        Write(device / "vendor", vendor);
        Write(device / "model", "Card reader     ");
        const fs::path entry = root / "class/scsi_generic" / ("sg" + std::to_string(number));
        fs::create_directories(entry);
        fs::create_directory_symlink(device, entry / "device");
        if (withDev)
            Write(entry / "dev", "21:" + std::to_string(number));
        Write(root / "dev" / ("sg" + std::to_string(number)), "");  // a plain file, never a device
    }

    std::vector<std::string> Names(const std::vector<SgNode> &nodes)
    {
        std::vector<std::string> names;
        for (const SgNode &n : nodes)
            names.push_back(n.name);
        return names;
    }

    void TypicalMachine()
    {
        Node(0, root / "devices/pci0000:00/0000:00:04.0/virtio1", 0);          // virtio-scsi disk
        Node(1, UsbInterface("pci0000:00/0000:00:1d.0/usb1/1-1/1-1:1.0"), 0);  // a USB disk
        Node(2, root / "devices/pseudo_0/adapter0", 0);                        // scsi_debug
        Node(3, UsbInterface("pci0000:00/0000:00:1d.0/usb1/1-2/1-2:1.0"), 5);  // USB CD-ROM
        fs::create_directories(root / "devices/platform/usb-like/sub");
        Write(root / "devices/platform/usb-like/sub/bInterfaceClass", "08");
        fs::create_directory_symlink(root / "bus/pci", root / "devices/platform/usb-like/sub/subsystem");
        Node(4, root / "devices/platform/usb-like/sub", 0);                              // not the usb bus
        Node(9, UsbInterface("platform/dummy_hcd.0/usb2/2-1/2-1:1.0"), 0);               // a second USB disk
        Node(10, UsbInterface("platform/dummy_hcd.0/usb2/2-2/2-2:1.0"), 0);              // sorts after sg9
        Node(11, UsbInterface("platform/dummy_hcd.0/usb2/2-3/2-3:1.0"), 0, "X", false);  // no dev attribute
    }

    fs::path root;
};

TEST_F(FakeSysfs, OnlyUsbDirectAccessNodesInSgOrder)
{
    TypicalMachine();
    const auto all = platform::linux_sg::ScanSgNodes(root.string(), (root / "dev").string());
    EXPECT_EQ(Names(all), (std::vector<std::string>{"sg0", "sg1", "sg2", "sg3", "sg4", "sg9", "sg10"}));
    const auto drives = platform::linux_sg::ReaderCandidates(root.string(), (root / "dev").string());
    ASSERT_EQ(Names(drives), (std::vector<std::string>{"sg1", "sg9", "sg10"}));
    EXPECT_EQ(drives[0].devicePath, (root / "dev/sg1").string());
    EXPECT_EQ(drives[0].vendor, "VENDOR");
    EXPECT_EQ(drives[0].model, "Card reader");
    EXPECT_EQ(drives[2].major, 21u);
    EXPECT_EQ(drives[2].minor, 10u);
}

TEST_F(FakeSysfs, NoClassDirectoryMeansNoDrives)
{
    fs::remove_all(root / "class");
    EXPECT_TRUE(platform::linux_sg::ReaderCandidates(root.string(), (root / "dev").string()).empty());
}

TEST_F(FakeSysfs, ProviderOpensOnlyTheChosenNodeAndChecksItIsTheDevice)
{
    TypicalMachine();
    platform::linux_sg::SgOptions options;
    options.sysfsRoot = root.string();
    options.deviceDirectory = (root / "dev").string();
    options.tracePath = (root / "trace").string();
    platform::linux_sg::SgDriveProvider provider(options);
    fs::remove(root / "dev/sg9");  // there in sysfs, gone from the device directory

    uint32_t error = 0;
    // sg1 opens, but a plain file is not the character device sysfs names.
    EXPECT_EQ(provider.Open(0, &error), -1);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(provider.Open(1, &error), -1);  // sg9: ENOENT
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(provider.Open(3, &error), -1);  // only three drives
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(provider.Failures().size(), 1u);
    EXPECT_EQ(provider.Failures()[0].devicePath, (root / "dev/sg9").string());
    EXPECT_EQ(provider.Failures()[0].error, ENOENT);

    std::ifstream trace(root / "trace");
    std::stringstream text;
    text << trace.rdbuf();
    EXPECT_NE(text.str().find("sg1 drive 0: not the device"), std::string::npos) << text.str();
    for (const char *never : {"/sg0 ", "/sg2 ", "/sg3 ", "/sg4 ", "/sg11 "})
        EXPECT_EQ(text.str().find(never), std::string::npos) << never << " was opened: " << text.str();

    // One node alone, as the probe program asks: a non-USB node is no drive.
    options.onlyNode = "sg2";
    EXPECT_TRUE(platform::linux_sg::SgDriveProvider(options).Drives().empty());
    options.onlyNode = "sg10";
    const auto only = platform::linux_sg::SgDriveProvider(options).Drives();
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].name, "sg10");
}

TEST(SgCompletion, BecomesTheWindowsFailure)
{
    using platform::linux_sg::ErrorOfCompletion;
    using platform::linux_sg::SgCompletion;
    struct Case {
        const char *what;
        SgCompletion done;
        uint32_t error;
    } cases[] = {
        {"good", {0, 0, 0, 0, 0, 5, 10000}, 0},
        {"check condition with sense", {2, 18, 0, 0x08, 0, 5, 10000}, 0},
        {"short data", {0, 0, 0, 0, 400, 5, 10000}, 0},
        {"device gone", {0, 0, 0x01, 0, 0, 5, 10000}, 1167},
        {"bad target", {0, 0, 0x04, 0, 0, 5, 10000}, 1167},
        {"host time-out", {0, 0, 0x03, 0, 0, 10000, 10000}, 121},
        {"mid-layer time-out", {0, 0, 0, 0x06, 0, 10000, 10000}, 121},
        {"aborted at the time-out", {0, 0, 0x05, 0, 0, 10003, 10000}, 121},
        {"aborted early", {0, 0, 0x05, 0, 0, 20, 10000}, 1117},
        {"host error", {0, 0, 0x07, 0, 0, 5, 10000}, 1117},
        {"driver error", {0, 0, 0, 0x04, 0, 5, 10000}, 1117},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOfCompletion(c.done), c.error) << c.what;

    using platform::linux_sg::Win32ErrorFromErrno;
    EXPECT_EQ(Win32ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Win32ErrorFromErrno(EPERM), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Win32ErrorFromErrno(ENODEV), 1167u);
    EXPECT_EQ(Win32ErrorFromErrno(ENXIO), 1167u);
    EXPECT_EQ(Win32ErrorFromErrno(EIO), 1117u);
    EXPECT_EQ(Win32ErrorFromErrno(ETIMEDOUT), 121u);
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
}

// What the pass-through layer hands a provider and takes back from it: the
// request's time-out, the provider's error as the call's last error, the
// sense length it wrote.
class ReportingDrives final : public platform::DriveProvider {
public:
    int Open(unsigned drive) override { return drive == 0 ? 1 : -1; }
    int Open(unsigned drive, uint32_t *error) override
    {
        if (drive == 0 && denied) {
            *error = ERROR_ACCESS_DENIED;
            return -1;
        }
        return DriveProvider::Open(drive, error);
    }
    void Close(int) override {}
    bool Execute(int, platform::ScsiExchange &x) override
    {
        timeout = x.timeoutSeconds;
        if (failWith != 0) {
            x.error = failWith;
            return false;
        }
        x.scsiStatus = 2;
        x.sense[0] = 0x70;
        x.sense[2] = 0x05;
        x.senseReturned = 18;
        return true;
    }
    uint32_t timeout = 0;
    uint32_t failWith = 0;
    bool denied = false;
};

TEST(SgPassThrough, TimeOutErrorAndSenseLengthCrossTheLayer)
{
    ReportingDrives drives;
    platform::SetDriveProvider(&drives);
    drives.denied = true;
    EXPECT_EQ(CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    drives.denied = false;

    HANDLE h =
        CreateFileA("\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SptBuffer *request = static_cast<SptBuffer *>(std::calloc(1, sizeof(SptBuffer)));
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    BuildSptHeader(*request, cdb, 6, 36, kScsiIoctlDataIn);
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(h, kIoctlScsiPassThrough, request, sizeof(SptBuffer), request, sizeof(SptBuffer),
                                &returned, nullptr));
    EXPECT_EQ(drives.timeout, 10u);
    EXPECT_EQ(request->Header.ScsiStatus, 2);
    EXPECT_EQ(request->Header.SenseInfoLength, 18);

    drives.failWith = 121;
    EXPECT_FALSE(DeviceIoControl(h, kIoctlScsiPassThrough, request, sizeof(SptBuffer), request, sizeof(SptBuffer),
                                 &returned, nullptr));
    EXPECT_EQ(GetLastError(), 121u);
    std::free(request);
    CloseHandle(h);
    platform::SetDriveProvider(nullptr);
}

}  // namespace
