// SPDX-License-Identifier: BSD-3-Clause
// Stand-in for ASPI for Win32, "WNASPI32.DLL", for tests only:
// SendASPI32Command over the simulated devices, probe position = host
// adapter * 8 + target. Some requests complete during submission, others
// later from another thread, which then signals the request's event.
#include <algorithm>
#include <cstring>

#include "sim/standins/standin_world.h"
#include "transport/aspi/srb_exec.h"

#if !defined(_WIN32)
#  include <chrono>
#  include <thread>
#  include <vector>

namespace platform {
unsigned WaitCalls();  // from the program that loaded this stand-in
}
#endif

namespace {

using standin::Lock;
using standin::Shared;

constexpr unsigned kLateMilliseconds = 300;

// Carries out the request and publishes its status last, as ASPI does.
void Complete(SRB_ExecSCSICmd *srb)
{
    std::shared_ptr<sim::Device> device;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (srb->SRB_Lun == 0)
            device = Shared().world.At(srb->SRB_HaId * 8u + srb->SRB_Target);
    }
    uint8_t status = SS_ERR;
    if (!device) {
        srb->SRB_HaStat = HASTAT_SEL_TO;
    } else {
        const sim::Outcome outcome =
            device->Execute(srb->CDBByte, std::min<size_t>(srb->SRB_CDBLen, sizeof srb->CDBByte),
                            (srb->SRB_Flags & SRB_DIR_IN) != 0 ? 1 : 0, srb->SRB_BufPointer, srb->SRB_BufLen);
        if (!outcome.reached) {
            srb->SRB_HaStat = HASTAT_SEL_TO;
        } else {
            srb->SRB_HaStat = HASTAT_OK;
            srb->SRB_TargStat = outcome.status;
            const size_t senseBytes =
                std::min<size_t>({outcome.sense.size(), srb->SRB_SenseLen, sizeof srb->SenseArea});
            if (senseBytes > 0)
                std::memcpy(srb->SenseArea, outcome.sense.data(), senseBytes);
            status = outcome.status == 0 ? SS_COMP : SS_ERR;
        }
    }
    __atomic_store_n(&srb->SRB_Status, status, __ATOMIC_RELEASE);
    if ((srb->SRB_Flags & SRB_EVENT_NOTIFY) != 0 && srb->SRB_PostProc != nullptr)
        SetEvent(static_cast<HANDLE>(srb->SRB_PostProc));
}

struct LaterRequest {
    SRB_ExecSCSICmd *srb;
    uint32_t logIndex;
    unsigned waitsAtSubmission;
    bool late;  // kStandinLate: after a fixed delay, whether or not the caller waits
};

unsigned WaitsSoFar()
{
#if defined(_WIN32)
    return 0;
#else
    return platform::WaitCalls();
#endif
}

void CompleteLater(LaterRequest request)
{
#if defined(_WIN32)
    constexpr unsigned kLaterMilliseconds = 30;
    Sleep(request.late ? kLateMilliseconds : kLaterMilliseconds);
#else
    if (request.late) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kLateMilliseconds));
        standin::MarkCompletedLater(request.logIndex);
        Complete(request.srb);
        return;
    }
    // Natively the request completes only once its caller has begun to wait
    // for the event (the platform counts waits), so the "completed later"
    // path is taken however slowly the caller runs, under sanitizers too. A
    // caller that never waits is given up on after two seconds.
    for (int i = 0; i < 2000 && platform::WaitCalls() == request.waitsAtSubmission; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
    standin::MarkCompletedLater(request.logIndex);
    Complete(request.srb);
}

#if defined(_WIN32)
// The thread holds a reference to this module until its last instruction,
// so unloading the stand-in never pulls the code from under it.
DWORD WINAPI LaterThread(void *parameter)
{
    LaterRequest *request = static_cast<LaterRequest *>(parameter);
    const LaterRequest copy = *request;
    delete request;
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&LaterThread), &self);
    CompleteLater(copy);
    FreeLibraryAndExitThread(self, 0);
    return 0;
}

bool StartLater(LaterRequest request)
{
    LaterRequest *copy = new LaterRequest(request);
    HANDLE thread = CreateThread(nullptr, 0, LaterThread, copy, 0, nullptr);
    if (thread == nullptr) {
        delete copy;
        return false;
    }
    CloseHandle(thread);
    return true;
}
#else
// Joined when the stand-in is unloaded.
struct LaterThreads {
    std::mutex lock;
    std::vector<std::thread> threads;
    ~LaterThreads()
    {
        for (std::thread &t : threads)
            t.join();
    }
};
LaterThreads g_later;

bool StartLater(LaterRequest request)
{
    std::lock_guard<std::mutex> guard(g_later.lock);
    g_later.threads.emplace_back(CompleteLater, request);
    return true;
}
#endif

// SC_ABORT_SRB: accepted; under kStandinOnAbort it completes the request
// as aborted (status first, then its event, as a completion does).
uint32_t Abort(SRB_Abort *abort, uint32_t mode)
{
    SRB_ExecSCSICmd *target = static_cast<SRB_ExecSCSICmd *>(abort->SRB_ToAbort);
    if (mode == kStandinOnAbort && target != nullptr) {
        __atomic_store_n(&target->SRB_Status, SS_ABORTED, __ATOMIC_RELEASE);
        if ((target->SRB_Flags & SRB_EVENT_NOTIFY) != 0 && target->SRB_PostProc != nullptr)
            SetEvent(static_cast<HANDLE>(target->SRB_PostProc));
    }
    __atomic_store_n(&abort->SRB_Status, SS_COMP, __ATOMIC_RELEASE);
    return SS_COMP;
}

}  // namespace

STANDIN_EXPORT uint32_t ASPI_CDECL SendASPI32Command(void *request)
{
    if (request == nullptr)
        return SS_INVALID_CMD;
    SRB_ExecSCSICmd *srb = static_cast<SRB_ExecSCSICmd *>(request);
    bool later;
    uint32_t mode;
    {
        std::lock_guard<std::mutex> guard(Lock());
        standin::State &s = Shared();
        mode = s.completion;
        later = mode == kStandinLater || (mode == kStandinAlternate && (s.requests & 1) != 0);
        ++s.requests;
    }
    // Every request type has SRB_Cmd first; only SC_EXEC_SCSI_CMD is served.
    const size_t logged = srb->SRB_Cmd == SC_EXEC_SCSI_CMD ? sizeof *srb : 8;
    const uint32_t logIndex = standin::LogCall("SendASPI32Command", nullptr, 0, srb, logged);
    if (mode == kStandinRefuse)
        return SS_INVALID_SRB;
    if (srb->SRB_Cmd == SC_ABORT_SRB)
        return Abort(static_cast<SRB_Abort *>(request), mode);
    if (srb->SRB_Cmd != SC_EXEC_SCSI_CMD) {
        __atomic_store_n(&srb->SRB_Status, SS_INVALID_CMD, __ATOMIC_RELEASE);
        return SS_INVALID_CMD;
    }
    if (srb->SRB_HaId >= 8) {
        __atomic_store_n(&srb->SRB_Status, SS_INVALID_HA, __ATOMIC_RELEASE);
        return SS_INVALID_HA;
    }
    if (mode == kStandinNever || mode == kStandinOnAbort)
        return SS_PENDING;
    if (mode == kStandinLate && StartLater(LaterRequest{srb, logIndex, 0, true}))
        return SS_PENDING;
    if (later && StartLater(LaterRequest{srb, logIndex, WaitsSoFar(), false}))
        return SS_PENDING;
    Complete(srb);
    return __atomic_load_n(&srb->SRB_Status, __ATOMIC_ACQUIRE);
}
