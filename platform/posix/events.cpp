// SPDX-License-Identifier: BSD-3-Clause
// Unnamed events with their Win32 meaning: manual or automatic reset, and a
// wait that returns at once for a signalled event.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/posix/control.h"
#include "platform/posix/handle_table.h"

namespace {

std::atomic<unsigned> g_waitCalls{0};

class EventObject final : public platform::detail::Object {
public:
    static constexpr platform::detail::ObjectKind kKind = platform::detail::ObjectKind::Event;
    EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    platform::detail::ObjectKind Kind() const override { return kKind; }

    void Set()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            signalled_ = true;
        }
        changed_.notify_all();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock_);
        signalled_ = false;
    }

    DWORD Wait(DWORD milliseconds)
    {
        std::unique_lock<std::mutex> guard(lock_);
        const auto ready = [this] { return signalled_; };
        if (milliseconds == INFINITE)
            changed_.wait(guard, ready);
        else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), ready))
            return WAIT_TIMEOUT;
        if (!manualReset_)
            signalled_ = false;
        return WAIT_OBJECT_0;
    }

private:
    const bool manualReset_;
    bool signalled_;
    std::mutex lock_;
    std::condition_variable changed_;
};

}  // namespace

namespace platform {

unsigned WaitCalls() { return g_waitCalls.load(); }

}  // namespace platform

extern "C" {

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    // Only unnamed events are needed; a name would have to be shared between
    // processes, which this layer does not offer for events.
    if (name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::detail::InsertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event)
{
    const auto e = platform::detail::Lookup<EventObject>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    const auto e = platform::detail::Lookup<EventObject>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds)
{
    g_waitCalls.fetch_add(1);
    // The shared pointer keeps the event alive through the wait even if
    // another thread closes the handle meanwhile.
    const auto e = platform::detail::Lookup<EventObject>(h);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return e->Wait(milliseconds);
}

}  // extern "C"
