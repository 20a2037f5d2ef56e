// SPDX-License-Identifier: BSD-3-Clause
// What a PC/SC client can hand the reader driver: any command bytes, with
// any response buffer size, through IFDHTransmitToICC to the simulated
// reader; and any DEVICENAME text. A refused command must leave the response
// length 0; a taken one must answer a well-formed response (at most 255 data
// bytes, then two status bytes) within the caller's buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pcsc/apdu_shape.h"
#include "pcsc/device_name.h"
#include "pcsc/pcsc_lite.h"

namespace {

constexpr DWORD kLun = 0;

bool OpenOnce()
{
    static const bool open = IFDHCreateChannelByName(kLun, const_cast<char *>("talven:sim")) == IFD_SUCCESS;
    return open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!OpenOnce())
        __builtin_trap();
    const std::string name(reinterpret_cast<const char *>(data), size);
    const pcsc::DeviceName parsed = pcsc::ParseDeviceName(name.c_str());
    if (parsed.Kind == pcsc::DeviceKind::Reader && (parsed.Number < 1 || parsed.Number > kReaderMaxNumber))
        __builtin_trap();
    if (size < 2)
        return 0;

    // The first two bytes: the response buffer's size (up to just over one
    // response), then the command.
    const DWORD capacity = static_cast<DWORD>((data[0] << 8 | data[1]) % (pcsc::kMaxResponseLength + 8));
    std::vector<uint8_t> command(data + 2, data + size);
    std::vector<uint8_t> response(capacity + 1, 0xA5);  // one guard byte
    SCARD_IO_HEADER send{SCARD_PROTOCOL_T0, 0};
    SCARD_IO_HEADER received{0, 0};
    DWORD length = capacity;
    const RESPONSECODE rc = IFDHTransmitToICC(kLun, send, command.data(), static_cast<DWORD>(command.size()),
                                              response.data(), &length, &received);
    // As pcscd polls: the reader is there, and the simulator's record of the
    // traffic is dropped.
    if (IFDHICCPresence(kLun) != IFD_ICC_PRESENT)
        __builtin_trap();
    if (response[capacity] != 0xA5)
        __builtin_trap();  // written past the buffer
    if (rc != IFD_SUCCESS) {
        if (length != 0)
            __builtin_trap();
        return 0;
    }
    pcsc::ShapedCommand shaped{};
    if (!pcsc::ShapeCommand(command.data(), command.size(), &shaped) || length < 2 || length > capacity ||
        length > pcsc::kMaxResponseLength)
        __builtin_trap();
    return 0;
}
