// SPDX-License-Identifier: BSD-3-Clause
// On a real reader (the USB reader of the qemu guest): one APDU exchange
// through ICC_tsi_api against the same three SCSI commands (SEND 512 bytes
// out, STATUS 7 in, FETCH 512 in) sent by this program itself with SG_IO on
// the same node. The two alternate, one of each per round, so that a slower
// or faster stretch of the machine falls on both; median of N each, and the
// CPU time each side spent.
//   sg_exchange_bench [N]      (default 1000) prints both medians and the ratio
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/talven.h"
#include "platform/linux/sg_drives.h"
#include "reader/tunnel_commands.h"

namespace {

using Clock = std::chrono::steady_clock;

const unsigned char kSelect[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01};
const unsigned char kRead4[] = {0x00, 0xB0, 0x00, 0x00, 0x04};

bool SgCommand(int fd, const TunnelCdb &cdb, int direction, uint8_t *data, uint32_t length)
{
    uint8_t sense[24] = {};
    sg_io_hdr_t h;
    std::memset(&h, 0, sizeof h);
    h.interface_id = 'S';
    h.cmd_len = kTunnelCdbLength;
    h.cmdp = const_cast<uint8_t *>(cdb.Bytes);
    h.dxfer_direction = direction;
    h.dxfer_len = length;
    h.dxferp = data;
    h.mx_sb_len = sizeof sense;
    h.sbp = sense;
    h.timeout = 10000;
    return ioctl(fd, SG_IO, &h) == 0 && h.status == 0 && h.host_status == 0;
}

// SEND, STATUS, FETCH as the library sends them for this APDU.
bool RawExchange(int fd, const unsigned char *apdu, size_t length, uint8_t *response)
{
    uint8_t block[kTunnelBlockLength] = {};
    std::memcpy(block, apdu, length);
    if (!SgCommand(fd, BuildTunnelCdb(TUNNEL_SEND, static_cast<int32_t>(length)), SG_DXFER_TO_DEV, block,
                   kTunnelBlockLength))
        return false;
    uint8_t status[kTunnelBlockLength] = {};
    if (!SgCommand(fd, BuildTunnelCdb(TUNNEL_STATUS), SG_DXFER_FROM_DEV, status, kTunnelStatusLength))
        return false;
    std::memset(block, 0, sizeof block);
    if (!SgCommand(fd, BuildTunnelCdb(TUNNEL_FETCH), SG_DXFER_FROM_DEV, block, kTunnelBlockLength))
        return false;
    std::memcpy(response, block, status[0]);
    return status[0] == 4;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 != 0 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// CPU time of this thread, in microseconds: what each side spends itself
// beside waiting for the device.
double CpuMicros()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Micros(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    const long rounds = argc > 1 ? std::atol(argv[1]) : 1000;
    if (rounds < 1)
        return 2;
    const auto drives = platform::linux_sg::SgDriveProvider().Drives();
    if (drives.empty()) {
        std::fprintf(stderr, "no USB disk node\n");
        return 1;
    }
    const int slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    const int fd = open(drives[0].devicePath.c_str(), O_RDWR | O_CLOEXEC);
    unsigned char response[256];
    int length = 0;
    if (slot < 0 || fd < 0 || ICC_tsi_api(slot, sizeof kSelect, kSelect, &length, response) != 0x9000) {
        std::fprintf(stderr, "no reader on %s\n", drives[0].devicePath.c_str());
        return 1;
    }
    std::vector<double> library, raw;
    double libraryCpu = 0, rawCpu = 0;
    // Which side goes first alternates too: a command that starts just after
    // the other side's last one may wait for the next 1 ms USB frame.
    auto timeLibrary = [&](long i) {
        const double cpu = CpuMicros();
        const Clock::time_point start = Clock::now();
        if (ICC_tsi_api(slot, sizeof kRead4, kRead4, &length, response) != 0x9000 || length != 4) {
            std::fprintf(stderr, "exchange %ld failed\n", i);
            return false;
        }
        library.push_back(Micros(start));
        libraryCpu += CpuMicros() - cpu;
        return true;
    };
    auto timeRaw = [&](long i) {
        const double cpu = CpuMicros();
        const Clock::time_point start = Clock::now();
        if (!RawExchange(fd, kRead4, sizeof kRead4, response)) {
            std::fprintf(stderr, "raw exchange %ld failed\n", i);
            return false;
        }
        raw.push_back(Micros(start));
        rawCpu += CpuMicros() - cpu;
        return true;
    };
    for (long i = 0; i < rounds; ++i) {
        const bool ok = i % 2 == 0 ? timeLibrary(i) && timeRaw(i) : timeRaw(i) && timeLibrary(i);
        if (!ok)
            return 1;
    }
    close(fd);
    CT_close(slot);
    const double lib = Median(library), direct = Median(raw);
    std::printf("node %s, %ld rounds\n", drives[0].devicePath.c_str(), rounds);
    std::printf("ICC_tsi_api median %.1f us\n", lib);
    std::printf("raw SG_IO   median %.1f us\n", direct);
    std::printf("CPU per exchange: ICC_tsi_api %.1f us, raw SG_IO %.1f us\n", libraryCpu / rounds, rawCpu / rounds);
    std::printf("ratio %.3f\n", lib / direct);
    return 0;
}
