// SPDX-License-Identifier: BSD-3-Clause
#include "gadget/bulk_only.h"

#include <algorithm>
#include <cstring>

namespace gadget {
namespace {

constexpr size_t kCbwReadSize = 512;         // a whole high-speed packet: a longer CBW shows
constexpr uint32_t kChunk = 64 * 1024;       // data moves in pieces of at most this
constexpr uint32_t kMaxPadding = 64 * 1024;  // beyond this a short data-in ends with a stall

// Class requests (bulk-only transport, 3.1 and 3.2).
constexpr uint8_t kClassInterfaceIn = 0xA1;
constexpr uint8_t kClassInterfaceOut = 0x21;
constexpr uint8_t kGetMaxLun = 0xFE;
constexpr uint8_t kMassStorageReset = 0xFF;

// Sense of a command failed by a stall fault: illegal request, data phase error.
constexpr uint8_t kStallSenseKey = 0x05, kStallAsc = 0x4B;

bool IsVendor(const uint8_t *cdb) { return cdb[0] == 0xEE || cdb[0] == 0xFE; }

}  // namespace

ControlAnswer ClassRequest(const SetupPacket &setup, uint16_t interface)
{
    ControlAnswer answer;
    if (setup.index != interface || setup.value != 0)
        return answer;
    if (setup.requestType == kClassInterfaceIn && setup.request == kGetMaxLun && setup.length == 1) {
        answer.kind = ControlAnswer::Data;
        answer.byte = kMaxLun;
    } else if (setup.requestType == kClassInterfaceOut && setup.request == kMassStorageReset && setup.length == 0) {
        answer.kind = ControlAnswer::ResetDone;
    }
    return answer;
}

BulkOnly::BulkOnly(BulkPipes &pipes, ReaderDisk &disk, Faults *faults, TrafficLog *log)
    : pipes_(pipes), disk_(disk), faults_(faults), log_(log)
{}

void BulkOnly::Reset() { awaitingReset_ = false; }

BulkOnly::Step BulkOnly::ServeOne()
{
    if (awaitingReset_)
        return Step::Stalled;
    uint8_t raw[kCbwReadSize];
    const long n = pipes_.Receive(raw, sizeof raw);
    if (n < 0)
        return Step::LinkLost;
    Cbw cbw{};
    const CbwCheck check = ParseCbw(raw, static_cast<size_t>(n), kMaxLun, &cbw);
    if (check != CbwCheck::Valid) {
        // Both endpoints stall until the host's reset recovery.
        if (log_ != nullptr)
            log_->Note(std::string(check == CbwCheck::Invalid ? "CBW invalid" : "CBW not meaningful") + ", " +
                       std::to_string(n) + " bytes: stalling until reset");
        awaitingReset_ = true;
        pipes_.HaltIn();
        pipes_.HaltOut();
        return Step::Stalled;
    }
    if (log_ != nullptr)
        log_->CommandBlock(cbw);
    return CommandStage(cbw);
}

BulkOnly::Step BulkOnly::CommandStage(const Cbw &cbw)
{
    const uint8_t *cdb = cbw.cb;
    const size_t length = cbw.cbLength;
    const Intent intent = disk_.IntentOf(cdb, length);
    const Fault *fault = faults_ != nullptr ? faults_->Match(cdb, length) : nullptr;
    lastFault_ = fault;
    const uint32_t hostLength = cbw.dataTransferLength;
    const bool hostIn = hostLength != 0 && (cbw.flags & kCbwFlagIn) != 0;
    const bool hostOut = hostLength != 0 && !hostIn;
    if (fault != nullptr && log_ != nullptr)
        log_->Note(std::string("FAULT ") + FaultName(fault->kind));
    if (fault != nullptr && fault->kind == FaultKind::Slow && !pipes_.Wait(fault->delayMs))
        return Step::LinkLost;

    uint32_t residue = 0;
    uint8_t status = kCswPassed;
    if (fault != nullptr && (fault->kind == FaultKind::Stall || fault->kind == FaultKind::Phase)) {
        // Nothing is carried out; the pipe of the data stage (bulk-in when there is none) stalls.
        if (hostOut)
            pipes_.HaltOut();
        else
            pipes_.HaltIn();
        residue = hostLength;
        if (fault->kind == FaultKind::Stall) {
            disk_.SetSense(kStallSenseKey, kStallAsc, 0);
            status = kCswFailed;
        } else {
            status = kCswPhaseError;
        }
        return Finish(cbw, residue, status, fault);
    }

    if (hostIn) {
        if (intent.direction == Intent::Out) {  // Hi <> Do
            pipes_.HaltIn();
            return Finish(cbw, hostLength, kCswPhaseError, fault);
        }
        const Step step = DataIn(cbw, intent, fault, &residue, &status);
        return step == Step::Served ? Finish(cbw, residue, status, fault) : step;
    }
    if (hostOut) {
        if (intent.direction == Intent::In) {  // Ho <> Di
            pipes_.HaltOut();
            return Finish(cbw, hostLength, kCswPhaseError, fault);
        }
        const Step step = DataOut(cbw, intent, &residue, &status);
        return step == Step::Served ? Finish(cbw, residue, status, fault) : step;
    }
    if (intent.direction != Intent::None)  // Hn < Di, Hn < Do
        return Finish(cbw, 0, kCswPhaseError, fault);
    const Result result = disk_.Execute(cdb, length, nullptr);
    return Finish(cbw, 0, result.lost ? kCswPhaseError : result.passed ? kCswPassed : kCswFailed, fault);
}

BulkOnly::Step BulkOnly::DataIn(const Cbw &cbw, const Intent &intent, const Fault *fault, uint32_t *residue,
                                uint8_t *status)
{
    const uint32_t hostLength = cbw.dataTransferLength;
    buffer_.assign(intent.length, 0);
    const Result result = disk_.Execute(cbw.cb, cbw.cbLength, intent.length != 0 ? buffer_.data() : nullptr);
    if (result.lost || !result.passed || intent.direction == Intent::None) {
        // Hi > Dn, or a failed command: no data, the data stage stalls.
        pipes_.HaltIn();
        *residue = hostLength;
        *status = result.lost ? kCswPhaseError : result.passed ? kCswPassed : kCswFailed;
        return Step::Served;
    }
    const uint32_t n = result.produced;
    if (fault != nullptr && fault->kind == FaultKind::Corrupt && n != 0)
        buffer_[n - 1] ^= 0xFF;
    if (log_ != nullptr && IsVendor(cbw.cb))
        log_->VendorData(cbw.cb, true, buffer_.data(), n);
    if (n > hostLength) {  // Hi < Di: as much as the host takes
        if (!SendPadded(buffer_.data(), hostLength, hostLength))
            return Step::LinkLost;
        *status = kCswPhaseError;
        return Step::Served;
    }
    *residue = hostLength - n;  // Hi > Di: padded, or cut short by a stall
    if (hostLength - n > kMaxPadding) {
        if (n != 0 && !pipes_.Send(buffer_.data(), n))
            return Step::LinkLost;
        pipes_.HaltIn();
    } else if (!SendPadded(buffer_.data(), n, hostLength)) {
        return Step::LinkLost;
    }
    return Step::Served;
}

BulkOnly::Step BulkOnly::DataOut(const Cbw &cbw, const Intent &intent, uint32_t *residue, uint8_t *status)
{
    const uint32_t hostLength = cbw.dataTransferLength;
    const uint32_t wanted = intent.direction == Intent::Out ? intent.length : 0;
    const uint32_t kept = std::min(hostLength, wanted);
    buffer_.assign(kept, 0);
    const long got = ReceiveAll(buffer_.data(), kept);
    if (got < 0)
        return Step::LinkLost;
    const bool endedEarly = static_cast<uint32_t>(got) < kept;
    if (!endedEarly && hostLength > kept) {  // Ho > Do, Ho > Dn: the rest is received and dropped
        if (!Discard(hostLength - kept))
            return Step::LinkLost;
    }
    if (kept < wanted || endedEarly) {  // Ho < Do, or the host stopped short: not carried out
        *residue = hostLength - static_cast<uint32_t>(got);
        *status = kCswPhaseError;
        return Step::Served;
    }
    if (log_ != nullptr && IsVendor(cbw.cb) && wanted != 0)
        log_->VendorData(cbw.cb, false, buffer_.data(), kept);
    const Result result = disk_.Execute(cbw.cb, cbw.cbLength, wanted != 0 ? buffer_.data() : nullptr);
    *residue = hostLength - kept;
    *status = result.lost ? kCswPhaseError : result.passed ? kCswPassed : kCswFailed;
    return Step::Served;
}

long BulkOnly::ReceiveAll(uint8_t *into, uint32_t length)
{
    uint32_t got = 0;
    while (got < length) {
        const uint32_t piece = std::min(length - got, kChunk);
        const long r = pipes_.Receive(into + got, piece);
        if (r < 0)
            return -1;
        got += static_cast<uint32_t>(r);
        if (static_cast<uint32_t>(r) < piece)
            break;  // a short packet ended the transfer
    }
    return got;
}

// Data and padding go as one transfer: a short piece on its own would end
// the host's transfer early and the rest would be taken for the CSW.
bool BulkOnly::SendPadded(const uint8_t *bytes, uint32_t length, uint32_t total)
{
    std::vector<uint8_t> whole(total, 0);
    if (length != 0)
        std::memcpy(whole.data(), bytes, length);
    for (uint32_t sent = 0; sent < total;) {
        const uint32_t piece = std::min(total - sent, kChunk);  // whole packets but for the last
        if (!pipes_.Send(whole.data() + sent, piece))
            return false;
        sent += piece;
    }
    return true;
}

bool BulkOnly::Discard(uint32_t length)
{
    std::vector<uint8_t> scratch(std::min(length, kChunk));
    for (uint32_t got = 0; got < length;) {
        const uint32_t piece = std::min(length - got, kChunk);
        const long r = ReceiveAll(scratch.data(), piece);
        if (r < 0)
            return false;
        got += static_cast<uint32_t>(r);
        if (static_cast<uint32_t>(r) < piece)
            break;
    }
    return true;
}

BulkOnly::Step BulkOnly::Finish(const Cbw &cbw, uint32_t residue, uint8_t status, const Fault *fault)
{
    const Csw csw{kCswSignature, cbw.tag, residue, status};
    if (log_ != nullptr)
        log_->Status(csw);
    if (!pipes_.Send(reinterpret_cast<const uint8_t *>(&csw), sizeof csw))
        return Step::LinkLost;
    return fault != nullptr && fault->kind == FaultKind::Disconnect ? Step::Disconnect : Step::Served;
}

}  // namespace gadget
