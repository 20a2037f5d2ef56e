// SPDX-License-Identifier: BSD-3-Clause
// CT_open on any reader name and mode, with two readers and a disk
// attached: the result must follow the naming rule (the name begins with
// USB in any case, the fourth character as written gives the number 1..19,
// the marker names fit the system's limit and hold no backslash), the open
// mode must be reported, a second open of the same name must return the
// same slot, and CT_close must release every drive.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "api/talven.h"
#include "fuzz/fuzz_world.h"
#include "sim/reader.h"

namespace {

constexpr size_t kPrivatePrefixLength = 72;  // the longer of the two marker prefixes
constexpr size_t kMaxMutexName = 260;        // MAX_PATH
constexpr int kReaders = 2;

void Attach()
{
    static bool attached = [] {
        fuzz::World().Attach(0, std::make_shared<sim::Reader>());
        fuzz::World().Attach(1, std::make_shared<sim::Disk>());
        fuzz::World().Attach(4, std::make_shared<sim::Reader>());
        return true;
    }();
    (void)attached;
}

int ExpectedSlot(const std::string &name)
{
    if (name.size() < 3 || name.size() > 299)
        return -1;
    for (size_t i = 0; i < 3; ++i) {
        const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (c != "USB"[i])
            return -1;
    }
    const int n = name.size() > 3 ? static_cast<unsigned char>(name[3]) - 0x30 : -0x30;
    if (n < 1 || n > 19)
        return -1;
    if (kPrivatePrefixLength + name.size() > kMaxMutexName || name.find('\\') != std::string::npos)
        return -1;  // the marker probe cannot be created
    return n <= kReaders ? n : -1;
}

unsigned g_inputs = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Attach();
    if (size < 1)
        return 0;
    const int mode = data[0] < 0xF0 ? data[0] % 4 : static_cast<int>(0x80000000u | data[0]);
    // The name up to the first zero byte, in a buffer of exactly its length.
    const uint8_t *end = static_cast<const uint8_t *>(std::memchr(data + 1, 0, size - 1));
    const std::string name(reinterpret_cast<const char *>(data + 1),
                           end != nullptr ? static_cast<size_t>(end - data - 1) : size - 1);
    std::unique_ptr<char[]> text(new char[name.size() + 1]);
    std::memcpy(text.get(), name.c_str(), name.size() + 1);

    const int slot = CT_open(text.get(), mode, 0);
    fuzz::Check(slot == ExpectedSlot(name), "CT_open result");
    if (slot > 0) {
        const int reported = GetUsbOpenMode(slot);
        fuzz::Check(reported == (mode == 1 || mode == 2 ? mode : 16), "open mode");
        // Open again: the same slot, unless the markers forbid it (private
        // is held, or a private open meets the share marker).
        const int again = CT_open(text.get(), mode, 0);
        fuzz::Check(again == (mode == 2 ? -1 : slot), "second open");
        CT_close(slot);
    }
    fuzz::Check(fuzz::OpenDrives() == 0, "every drive released");
    for (int s = 0; s < 20; ++s)
        fuzz::Check(GetUsbOpenMode(s) == 16, "every slot closed");
    // Device logs would grow with every input (and set off leak scans).
    for (const auto &device : fuzz::World().Devices())
        device.second->ClearLog();
    if (++g_inputs % 4096 == 0)
        fuzz::ClearMutexDirectory();
    return 0;
}
