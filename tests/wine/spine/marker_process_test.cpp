// SPDX-License-Identifier: BSD-3-Clause
// Share and private markers between two Windows processes.
#include <gtest/gtest.h>

#include <string>

#include "tests/wine/harness/harness.h"

#ifndef MARKER_HOLDER_PATH
#  error "MARKER_HOLDER_PATH must name the helper program"
#endif

namespace {

class Holder {
public:
    Holder(const char *name, int mode)
    {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        if (!CreatePipe(&childIn, &input_, &sa, 0) || !CreatePipe(&output_, &childOut, &sa, 0))
            return;
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = childIn;
        si.hStdOutput = childOut;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "\"" + harness::WindowsPath(MARKER_HOLDER_PATH) + "\" \"" + harness::TalvenPath() +
            "\" " + name + " " + std::to_string(mode);
        started_ =
            CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &process_) != 0;
        CloseHandle(childIn);
        CloseHandle(childOut);
        if (!started_)
            return;
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            line += c;
        slot_ = line.empty() ? -2 : std::atoi(line.c_str());
    }
    ~Holder() { Stop(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    int Slot() const { return slot_; }
    void Stop()
    {
        if (input_ != nullptr)
            CloseHandle(input_);
        input_ = nullptr;
        if (started_) {
            WaitForSingleObject(process_.hProcess, 30000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
            started_ = false;
        }
        if (output_ != nullptr)
            CloseHandle(output_);
        output_ = nullptr;
    }

private:
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    int slot_ = -2;
};

using CtOpenFn = int(__stdcall *)(const char *, int, int);
using CtCloseFn = int(__stdcall *)(int);

TEST(WineMarkers, ShareAndPrivateAcrossProcesses)
{
    HMODULE talven = harness::LoadTalven();
    auto open = harness::Export<CtOpenFn>(talven, "CT_open");
    auto close = harness::Export<CtCloseFn>(talven, "CT_close");
    sim::World world;
    world.Attach(0, std::make_shared<sim::Reader>());
    harness::DriveHooks hooks(talven, world);
    {
        Holder other("USB1", 1);
        ASSERT_EQ(other.Slot(), 1);
        EXPECT_EQ(open("USB1", 2, 0), -1);  // share held elsewhere: no private open
        EXPECT_EQ(open("USB1", 1, 0), 1);   // but share opens together
        close(1);
    }
    {
        Holder other("USB1", 2);
        ASSERT_EQ(other.Slot(), 1);
        EXPECT_EQ(open("USB1", 1, 0), -1);
        EXPECT_EQ(open("USB1", 2, 0), -1);
        other.Stop();
        EXPECT_EQ(open("USB1", 2, 0), 1);  // released when the holder ended
    }
    Holder refused("USB1", 1);
    EXPECT_EQ(refused.Slot(), -1);  // this process holds the private marker
    close(1);
}

}  // namespace
