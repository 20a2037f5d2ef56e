// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/ffs_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "gadget/ffs_descriptors.h"

namespace gadget {
namespace {

constexpr int kInterruptSignal = SIGUSR1;
constexpr int kInterruptTries = 500;  // 1 ms apart

void NoteSignal(int) {}

bool WriteAll(int fd, const void *bytes, size_t length)
{
    return write(fd, bytes, length) == static_cast<ssize_t>(length);
}

}  // namespace

void FfsPipes::Bump()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ++generation;
    }
    changed.notify_all();
}

// An endpoint file read or written while its endpoint is disabled fails at
// once (O_NONBLOCK); one interrupted by SIGUSR1 is dequeued and fails.
long FfsPipes::Receive(uint8_t *buffer, size_t capacity)
{
    while (Current()) {
        const ssize_t r = read(outFd, buffer, capacity);
        if (r >= 0)
            return Current() ? static_cast<long>(r) : -1;
        if (errno != EINTR)
            return -1;
    }
    return -1;
}

bool FfsPipes::Send(const uint8_t *bytes, size_t length)
{
    while (Current()) {
        const ssize_t r = write(inFd, bytes, length);
        if (r == static_cast<ssize_t>(length))
            return Current();
        if (r >= 0 || errno != EINTR)
            return false;
    }
    return false;
}

// FunctionFS halts an endpoint that is used in the wrong direction.
void FfsPipes::HaltIn()
{
    uint8_t byte = 0;
    (void)!read(inFd, &byte, 1);
}

void FfsPipes::HaltOut()
{
    const uint8_t byte = 0;
    (void)!write(outFd, &byte, 1);
}

bool FfsPipes::Wait(uint32_t ms)
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::milliseconds(ms), [this] { return !Current(); });
    return Current();
}

FfsDevice::~FfsDevice()
{
    for (const int fd : {pipes_.inFd, pipes_.outFd, ep0_}) {
        if (fd >= 0)
            close(fd);
    }
}

void FfsDevice::Note(const std::string &text)
{
    if (log_ != nullptr)
        log_->Note(text);
}

bool FfsDevice::Open(std::string *error)
{
    const std::string ep0 = directory_ + "/ep0";
    ep0_ = open(ep0.c_str(), O_RDWR);
    if (ep0_ < 0) {
        *error = "cannot open " + ep0 + ": " + std::strerror(errno);
        return false;
    }
    const FfsDescriptors descriptors = MakeDescriptors();
    const FfsStrings strings = MakeStrings();
    if (!WriteAll(ep0_, &descriptors, sizeof descriptors) || !WriteAll(ep0_, &strings, sizeof strings)) {
        *error = "FunctionFS refused the descriptors: " + std::string(std::strerror(errno));
        return false;
    }
    pipes_.inFd = open((directory_ + "/ep1").c_str(), O_RDWR | O_NONBLOCK);
    pipes_.outFd = open((directory_ + "/ep2").c_str(), O_RDWR | O_NONBLOCK);
    if (pipes_.inFd < 0 || pipes_.outFd < 0) {
        *error = "cannot open the bulk endpoints in " + directory_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool FfsDevice::Start(std::string *error)
{
    struct sigaction action {};
    action.sa_handler = NoteSignal;  // no SA_RESTART: a blocked transfer ends with EINTR
    sigemptyset(&action.sa_mask);
    sigaction(kInterruptSignal, &action, nullptr);
    if (pthread_create(&bulkThread_, nullptr, BulkMain, this) != 0 ||
        pthread_create(&ep0Thread_, nullptr, Ep0Main, this) != 0) {
        *error = "cannot start the device threads";
        return false;
    }
    return true;
}

void *FfsDevice::Ep0Main(void *self)
{
    static_cast<FfsDevice *>(self)->Ep0Loop();
    return nullptr;
}

void *FfsDevice::BulkMain(void *self)
{
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, kInterruptSignal);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    static_cast<FfsDevice *>(self)->BulkLoop();
    return nullptr;
}

void FfsDevice::BulkLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(pipes_.lock);
            pipes_.changed.wait(guard, [this] { return enabled_ && !bot_.AwaitingReset(); });
            pipes_.armed = pipes_.generation.load();
        }
        switch (bot_.ServeOne()) {
        case BulkOnly::Step::Served:
        case BulkOnly::Step::Stalled: break;
        case BulkOnly::Step::LinkLost:
            // Until ep0 has seen the disable or the reset, do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            break;
        case BulkOnly::Step::Disconnect: LeaveBus(bot_.LastFault() != nullptr ? bot_.LastFault()->delayMs : 500); break;
        }
    }
}

// A disconnect fault: the gadget is unbound from its UDC for a while, then
// bound again, and the host enumerates the reader afresh. (The UDC's
// soft_connect does not do: dummy_hcd does not enumerate the device again
// after it.)
void FfsDevice::LeaveBus(uint32_t ms)
{
    if (udc_.empty() || gadgetDirectory_.empty()) {
        Note("DISCONNECT skipped: no --udc and --gadget given");
        return;
    }
    const std::string control = gadgetDirectory_ + "/UDC";
    Note("DISCONNECT for " + std::to_string(ms) + " ms");
    std::ofstream(control) << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::ofstream(control) << udc_ << "\n";
    Note("CONNECT");
}

// Interrupts a transfer the bulk thread is blocked in; with untilServing,
// until the bulk thread has taken up the new generation (or the link is down).
void FfsDevice::InterruptBulk(bool untilServing)
{
    for (int i = 0; i < kInterruptTries; ++i) {
        if (pipes_.Current())
            return;
        {
            std::lock_guard<std::mutex> guard(pipes_.lock);
            if (!enabled_ && untilServing)
                return;
        }
        pthread_kill(bulkThread_, kInterruptSignal);
        if (!untilServing)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FfsDevice::Ep0Loop()
{
    usb_functionfs_event events[4];
    for (;;) {
        const ssize_t r = read(ep0_, events, sizeof events);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            Note(std::string("ep0 read failed: ") + std::strerror(errno));
            return;
        }
        for (size_t i = 0; i < static_cast<size_t>(r) / sizeof events[0]; ++i) {
            switch (events[i].type) {
            case FUNCTIONFS_BIND: Note("BIND"); break;
            case FUNCTIONFS_UNBIND: Note("UNBIND"); break;
            case FUNCTIONFS_ENABLE:
                Note("ENABLE");
                {
                    std::lock_guard<std::mutex> guard(pipes_.lock);
                    enabled_ = true;
                    ++pipes_.generation;
                }
                bot_.Reset();  // a new configuration starts clean
                pipes_.changed.notify_all();
                InterruptBulk(false);
                break;
            case FUNCTIONFS_DISABLE:
                Note("DISABLE");
                {
                    std::lock_guard<std::mutex> guard(pipes_.lock);
                    enabled_ = false;
                    ++pipes_.generation;
                }
                pipes_.changed.notify_all();
                InterruptBulk(false);
                break;
            case FUNCTIONFS_SETUP: {
                SetupPacket setup{};
                static_assert(sizeof(events[i].u.setup) == sizeof setup, "setup packet size");
                std::memcpy(&setup, &events[i].u.setup, sizeof setup);
                Setup(setup);
                break;
            }
            default: break;  // suspend, resume
            }
        }
    }
}

void FfsDevice::Setup(const SetupPacket &setup)
{
    const ControlAnswer answer = ClassRequest(setup, 0);
    uint8_t none = 0;
    switch (answer.kind) {
    case ControlAnswer::Data:
        Note("GET MAX LUN");
        (void)!write(ep0_, &answer.byte, 1);
        break;
    case ControlAnswer::ResetDone:
        // The command under way is abandoned before the status stage
        // completes, so nothing of it reaches the host after the reset.
        Note("RESET bulk-only mass storage reset");
        pipes_.Bump();
        bot_.Reset();
        pipes_.changed.notify_all();
        InterruptBulk(true);
        (void)!read(ep0_, &none, 0);
        break;
    case ControlAnswer::Stall:
        Note("SETUP " + Hex(reinterpret_cast<const uint8_t *>(&setup), sizeof setup) + " stalled");
        // FunctionFS stalls ep0 when the answer goes the wrong way.
        if ((setup.requestType & 0x80) != 0)
            (void)!read(ep0_, &none, 0);
        else
            (void)!write(ep0_, &none, 0);
        break;
    }
}

}  // namespace gadget
