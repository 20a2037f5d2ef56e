// SPDX-License-Identifier: BSD-3-Clause
// The Linux drives without a device: which SCSI generic nodes a sysfs tree
// of our own offers as drives, that no other node is opened, and how SG_IO's
// reports and errno values become the failures the Windows call gives.
#include <gtest/gtest.h>

#include <errno.h>
#include <poll.h>
#include <scsi/sg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/sg_drives.h"
#include "platform/linux/sg_errors.h"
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
    using platform::linux_sg::FailureOfCompletion;
    using platform::linux_sg::SgCompletion;
    using platform::linux_sg::SgFailure;
    using platform::linux_sg::Win32ErrorOf;
    struct Case {
        const char *what;
        SgCompletion done;
        SgFailure failure;
        uint32_t error;
    } cases[] = {
        {"good", {0, 0, 0, 0, 0, 5, 10000}, SgFailure::None, 0},
        {"check condition with sense", {2, 18, 0, 0x08, 0, 5, 10000}, SgFailure::None, 0},
        {"short data", {0, 0, 0, 0, 400, 5, 10000}, SgFailure::None, 0},
        {"device gone", {0, 0, 0x01, 0, 0, 5, 10000}, SgFailure::DeviceGone, 1167},
        {"bad target", {0, 0, 0x04, 0, 0, 5, 10000}, SgFailure::DeviceGone, 1167},
        {"host time-out", {0, 0, 0x03, 0, 0, 10000, 10000}, SgFailure::TimedOut, 121},
        {"mid-layer time-out", {0, 0, 0, 0x06, 0, 10000, 10000}, SgFailure::TimedOut, 121},
        {"aborted at the time-out", {0, 0, 0x05, 0, 0, 10003, 10000}, SgFailure::TimedOut, 121},
        {"aborted early", {0, 0, 0x05, 0, 0, 20, 10000}, SgFailure::DeviceFailed, 1117},
        {"host error", {0, 0, 0x07, 0, 0, 5, 10000}, SgFailure::DeviceFailed, 1117},
        {"driver error", {0, 0, 0, 0x04, 0, 5, 10000}, SgFailure::DeviceFailed, 1117},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FailureOfCompletion(c.done), c.failure) << c.what;
        EXPECT_EQ(Win32ErrorOf(FailureOfCompletion(c.done)), c.error) << c.what;
    }

    using platform::linux_sg::FailureOfErrno;
    const struct {
        int error;
        uint32_t win32;
    } errnos[] = {
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {ENODEV, 1167u},
        {ENXIO, 1167u},
        {EIO, 1117u},
        {ETIMEDOUT, 121u},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {EINVAL, 87u},
        {ELOOP, 31u},
    };
    for (const auto &e : errnos)
        EXPECT_EQ(Win32ErrorOf(FailureOfErrno(e.error)), e.win32) << std::strerror(e.error);
    EXPECT_EQ(Win32ErrorOf(SgFailure::CompletionLost), 1117u);
}

// The sg driver's side of one exchange, scripted: how often the request was
// submitted, what each wait and fetch does, and a clock that moves by each
// wait's length.
struct ScriptedNode {
    int writes = 0;
    int polls = 0;
    int reads = 0;
    int interruptedPolls = 0;  // the first N waits end with EINTR
    int emptyReads = 0;        // then N fetches find nothing yet (another request was done)
    bool neverCompletes = false;
    int readErrno = 0;  // a fetch fails with this
    uint64_t clockMs = 1000;
    int packId = 0;
    uint8_t hostStatus = 0;
    int residue = 0;
};
ScriptedNode *g_node = nullptr;

ssize_t ScriptedWrite(int, const void *buffer, size_t size)
{
    ++g_node->writes;
    g_node->packId = static_cast<const sg_io_hdr_t *>(buffer)->pack_id;
    return static_cast<ssize_t>(size);
}

int ScriptedPoll(pollfd *p, nfds_t, int timeoutMs)
{
    ++g_node->polls;
    if (g_node->interruptedPolls > 0) {
        --g_node->interruptedPolls;
        errno = EINTR;
        return -1;
    }
    if (g_node->neverCompletes) {
        g_node->clockMs += static_cast<uint64_t>(timeoutMs);
        return 0;
    }
    p->revents = POLLIN;
    return 1;
}

ssize_t ScriptedRead(int, void *buffer, size_t size)
{
    ++g_node->reads;
    auto *h = static_cast<sg_io_hdr_t *>(buffer);
    if (h->pack_id != g_node->packId) {
        errno = EINVAL;
        return -1;
    }
    if (g_node->emptyReads > 0) {
        --g_node->emptyReads;
        errno = EAGAIN;
        return -1;
    }
    if (g_node->readErrno != 0) {
        errno = g_node->readErrno;
        return -1;
    }
    h->status = 0;
    h->host_status = g_node->hostStatus;
    h->resid = g_node->residue;
    h->duration = 3;
    return static_cast<ssize_t>(size);
}

uint64_t ScriptedClock() { return g_node->clockMs; }

const platform::linux_sg::SgCalls kScripted{ScriptedWrite, ScriptedPoll, ScriptedRead, ScriptedClock};

TEST(SgExchange, SubmittedOnceWhateverInterruptsTheWait)
{
    using platform::linux_sg::ExecuteSg;
    using platform::linux_sg::SgFailure;
    const uint8_t cdb[10] = {0xFF, 0x01};
    uint8_t data[64] = {};
    uint8_t sense[32] = {};
    auto exchange = [&] {
        platform::ScsiExchange x;
        x.cdb = cdb;
        x.cdbLength = sizeof cdb;
        x.direction = 1;
        x.data = data;
        x.dataLength = sizeof data;
        x.sense = sense;
        x.senseLength = sizeof sense;
        x.timeoutSeconds = 5;
        return x;
    };
    struct Case {
        const char *what;
        ScriptedNode node;
        SgFailure result;
        int reads;
    } cases[] = {
        {"completes",
         [] {
             ScriptedNode n;
             n.residue = 14;
             return n;
         }(),
         SgFailure::None, 1},
        {"signals during the wait",
         [] {
             ScriptedNode n;
             n.interruptedPolls = 50;
             return n;
         }(),
         SgFailure::None, 1},
        {"another request woke the wait",
         [] {
             ScriptedNode n;
             n.emptyReads = 3;
             return n;
         }(),
         SgFailure::None, 4},
        {"device gone at the fetch",
         [] {
             ScriptedNode n;
             n.readErrno = ENODEV;
             return n;
         }(),
         SgFailure::DeviceGone, 1},
        {"fetch fails otherwise",
         [] {
             ScriptedNode n;
             n.readErrno = EIO;
             return n;
         }(),
         SgFailure::CompletionLost, 1},
        {"completion never comes",
         [] {
             ScriptedNode n;
             n.neverCompletes = true;
             n.interruptedPolls = 7;
             return n;
         }(),
         SgFailure::CompletionLost, 0},
        {"completed as disconnected",
         [] {
             ScriptedNode n;
             n.hostStatus = 0x01;
             return n;
         }(),
         SgFailure::DeviceGone, 1},
    };
    for (Case &c : cases) {
        g_node = &c.node;
        const uint64_t started = c.node.clockMs;
        platform::ScsiExchange x = exchange();
        EXPECT_EQ(ExecuteSg(3, x, kScripted), c.result) << c.what;
        EXPECT_EQ(c.node.writes, 1) << c.what << ": the command must be submitted exactly once";
        EXPECT_EQ(c.node.reads, c.reads) << c.what;
        EXPECT_GT(c.node.packId, 0) << c.what;
        if (c.result == SgFailure::None) {
            EXPECT_EQ(x.transferred, sizeof data - static_cast<uint32_t>(c.node.residue)) << c.what;
        }
        if (c.node.neverCompletes) {
            // Given up at the command's own time-out plus the grace, not before.
            EXPECT_GE(c.node.clockMs - started, 5000u + platform::linux_sg::kCompletionGraceMs) << c.what;
            EXPECT_LT(c.node.clockMs - started, 5000u + platform::linux_sg::kCompletionGraceMs + 1000u) << c.what;
        }
    }
    g_node = nullptr;
}

TEST(SgExchange, RefusedSubmissionIsNotRetried)
{
    ScriptedNode node;
    g_node = &node;
    const platform::linux_sg::SgCalls refusing{[](int, const void *, size_t) -> ssize_t {
                                                   ++g_node->writes;
                                                   errno = EAGAIN;
                                                   return -1;
                                               },
                                               ScriptedPoll, ScriptedRead, ScriptedClock};
    const uint8_t cdb[6] = {0x00};
    platform::ScsiExchange x;
    x.cdb = cdb;
    x.cdbLength = sizeof cdb;
    EXPECT_NE(platform::linux_sg::ExecuteSg(3, x, refusing), platform::linux_sg::SgFailure::None);
    EXPECT_EQ(node.writes, 1);
    EXPECT_EQ(node.polls, 0);
    g_node = nullptr;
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
