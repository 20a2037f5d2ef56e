// SPDX-License-Identifier: BSD-3-Clause
// talven-sgio: SCSI commands to one /dev/sgN by SG_IO, for the guest tests
// of the USB reader (tests/guest/). Prints what the kernel reports as
// key=value lines so that a test can check it:
//   talven-sgio DEVICE raw [--timeout MS] [--in N | --out HEX | --out-fill N] CDB
//   talven-sgio DEVICE tunnel [--timeout MS] APDU...  send 512 out, status 7 in, fetch 512 in
//   talven-sgio DEVICE inquiry | identity
// Exit: 0 the command(s) ended GOOD; 1 the device or the kernel reported a
// failure (status, host or driver byte); 2 the ioctl itself failed; 3 usage.
#include <errno.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

static_assert(sizeof(sg_io_hdr_t) == 88, "the x86-64 SG_IO header");

struct Reply {
    bool ioctlOk = false;
    int error = 0;
    uint8_t status = 0;
    uint16_t host = 0, driver = 0;
    int resid = 0;
    double ms = 0;
    Bytes sense;
    Bytes data;  // data-in as received (dxfer_len - resid bytes)

    bool Good() const { return ioctlOk && status == 0 && host == 0 && driver == 0; }
};

bool ParseHex(const std::string &text, Bytes *out)
{
    std::string digits;
    for (const char c : text) {
        if (c != ' ')
            digits += c;
    }
    if (digits.size() % 2 != 0 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        out->push_back(static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

std::string Hex(const Bytes &b)
{
    std::string s;
    char two[3];
    for (const uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02X", v);
        s += two;
    }
    return s;
}

// dataIn: bytes of room for data-in; out: the data-out (empty: none).
Reply Send(int fd, const Bytes &cdb, uint32_t dataIn, const Bytes &out, unsigned timeoutMs)
{
    Reply r;
    Bytes buffer = out.empty() ? Bytes(dataIn, 0) : out;
    uint8_t sense[32] = {};
    sg_io_hdr_t h{};
    h.interface_id = 'S';
    h.cmdp = const_cast<uint8_t *>(cdb.data());
    h.cmd_len = static_cast<unsigned char>(cdb.size());
    h.dxfer_direction = !out.empty() ? SG_DXFER_TO_DEV : dataIn != 0 ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    h.dxferp = buffer.empty() ? nullptr : buffer.data();
    h.dxfer_len = static_cast<unsigned>(buffer.size());
    h.sbp = sense;
    h.mx_sb_len = sizeof sense;
    h.timeout = timeoutMs;
    const auto start = std::chrono::steady_clock::now();
    const int rc = ioctl(fd, SG_IO, &h);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (rc < 0) {
        r.error = errno;
        return r;
    }
    r.ioctlOk = true;
    r.status = h.status;
    r.host = h.host_status;
    r.driver = h.driver_status;
    r.resid = h.resid;
    r.sense.assign(sense, sense + std::min<unsigned>(h.sb_len_wr, sizeof sense));
    if (h.dxfer_direction == SG_DXFER_FROM_DEV) {
        const int n = static_cast<int>(h.dxfer_len) - h.resid;
        r.data.assign(buffer.begin(), buffer.begin() + std::max(0, std::min(n, static_cast<int>(buffer.size()))));
    }
    return r;
}

void Print(const char *prefix, const Reply &r)
{
    if (!r.ioctlOk) {
        std::printf("%sioctl=failed\n%serrno=%d\n%serror=%s\n%sduration_ms=%.2f\n", prefix, prefix, r.error, prefix,
                    std::strerror(r.error), prefix, r.ms);
        return;
    }
    std::printf("%sstatus=0x%02X\n%shost=0x%02X\n%sdriver=0x%02X\n%sresid=%d\n%sduration_ms=%.2f\n", prefix, r.status,
                prefix, r.host, prefix, r.driver, prefix, r.resid, prefix, r.ms);
    if (r.sense.size() >= 14)
        std::printf("%ssense_key=%X\n%sasc=0x%02X\n%sascq=0x%02X\n", prefix, r.sense[2] & 0x0F, prefix, r.sense[12],
                    prefix, r.sense[13]);
    if (!r.sense.empty())
        std::printf("%ssense=%s\n", prefix, Hex(r.sense).c_str());
    std::printf("%sdata=%s\n", prefix, Hex(r.data).c_str());
}

int Code(const Reply &r) { return !r.ioctlOk ? 2 : r.Good() ? 0 : 1; }

int Usage()
{
    std::fputs("usage: talven-sgio DEVICE raw [--timeout MS] [--in N | --out HEX | --out-fill N] CDB\n"
               "       talven-sgio DEVICE tunnel [--timeout MS] APDU\n"
               "       talven-sgio DEVICE inquiry | identity\n",
               stderr);
    return 3;
}

Bytes TunnelCdb(uint8_t sub, uint32_t apduLength = 0)
{
    return Bytes{0xFE,
                 sub,
                 static_cast<uint8_t>(apduLength),
                 static_cast<uint8_t>(apduLength >> 8),
                 static_cast<uint8_t>(apduLength >> 16),
                 static_cast<uint8_t>(apduLength >> 24),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
}

int Tunnel(int fd, const Bytes &apdu, unsigned timeoutMs)
{
    Bytes block(512, 0);
    std::copy(apdu.begin(), apdu.begin() + static_cast<long>(std::min<size_t>(apdu.size(), 512)), block.begin());
    const Reply send = Send(fd, TunnelCdb(0x02, static_cast<uint32_t>(apdu.size())), 0, block, timeoutMs);
    if (!send.Good()) {
        Print("send_", send);
        return Code(send);
    }
    const Reply status = Send(fd, TunnelCdb(0x03), 7, {}, timeoutMs);
    if (!status.Good() || status.data.size() != 7) {
        Print("status_", status);
        return status.Good() ? 1 : Code(status);
    }
    std::printf("status_block=%s\n", Hex(status.data).c_str());
    const Bytes &b = status.data;
    const uint32_t tag = static_cast<uint32_t>(b[1]) | static_cast<uint32_t>(b[2]) << 8 |
        static_cast<uint32_t>(b[3]) << 16 | static_cast<uint32_t>(b[4]) << 24;
    std::printf("sw=%02X%02X\n", b[5], b[6]);
    if (tag == 0xAA55AA55 && b[0] != 0) {
        const Reply fetch = Send(fd, TunnelCdb(0x04), 512, {}, timeoutMs);
        if (!fetch.Good()) {
            Print("fetch_", fetch);
            return Code(fetch);
        }
        std::printf("fetch_resid=%d\n", fetch.resid);
        const Bytes response(fetch.data.begin(), fetch.data.begin() + std::min<size_t>(b[0], fetch.data.size()));
        std::printf("response=%s\n", Hex(response).c_str());
    } else {
        std::printf("response=\n");
    }
    return 0;
}

std::string Field(const Bytes &d, size_t at, size_t n)
{
    return d.size() >= at + n ? std::string(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n))
                              : "";
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return Usage();
    const std::string device = argv[1], command = argv[2];
    unsigned timeoutMs = 5000;
    uint32_t dataIn = 0;
    Bytes out;
    std::vector<std::string> rest;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--timeout" || a == "--in" || a == "--out" || a == "--out-fill") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--timeout")
                timeoutMs = static_cast<unsigned>(std::strtoul(v.c_str(), nullptr, 10));
            else if (a == "--in")
                dataIn = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
            else if (a == "--out-fill")
                out.assign(std::strtoul(v.c_str(), nullptr, 10), 0x5A);
            else if (!ParseHex(v, &out))
                return Usage();
        } else {
            rest.push_back(a);
        }
    }
    const int fd = open(device.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        std::printf("open=failed\nerrno=%d\nerror=%s\n", errno, std::strerror(errno));
        return 2;
    }
    int code = 3;
    if (command == "raw" && rest.size() == 1) {
        Bytes cdb;
        if (!ParseHex(rest[0], &cdb) || cdb.empty() || cdb.size() > 16)
            return Usage();
        const Reply r = Send(fd, cdb, dataIn, out, timeoutMs);
        Print("", r);
        code = Code(r);
    } else if (command == "tunnel" && !rest.empty()) {
        Bytes apdu;  // the arguments together, blanks allowed
        for (const std::string &part : rest) {
            if (!ParseHex(part, &apdu))
                return Usage();
        }
        code = Tunnel(fd, apdu, timeoutMs);
    } else if (command == "inquiry" && rest.empty()) {
        const Reply r = Send(fd, {0x12, 0, 0, 0, 36, 0}, 36, {}, timeoutMs);
        if (r.Good())
            std::printf("vendor=[%s]\nproduct=[%s]\nrevision=[%s]\n", Field(r.data, 8, 8).c_str(),
                        Field(r.data, 16, 16).c_str(), Field(r.data, 32, 4).c_str());
        else
            Print("", r);
        code = Code(r);
    } else if (command == "identity" && rest.empty()) {
        const Reply r = Send(fd, {0xEE, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0}, 24, {}, timeoutMs);
        if (r.Good())
            std::printf("id=[%s]\nid_hex=%s\n", Field(r.data, 0, r.data.size()).c_str(), Hex(r.data).c_str());
        else
            Print("", r);
        code = Code(r);
    } else {
        code = Usage();
    }
    close(fd);
    return code;
}
