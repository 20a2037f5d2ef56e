// SPDX-License-Identifier: BSD-3-Clause
// CT_open and CT_close: reader slots and their system-wide open markers.
// A marker is a named mutex that only ever exists or not; it is never waited
// on. The share marker says "open in share mode somewhere", the private
// marker "open in private mode somewhere".
#include <cstring>
#include <string>

#include "api/talven_export.h"
#if !defined(_WIN32)
#  include "platform/posix/control.h"
#endif
#include "reader/reader_api.h"
#include "reader/reader_select.h"
#include "reader/reader_slots.h"
#include "reader/slot_locks.h"
#include "transport/core.h"
#include "transport/text_builder.h"
#include "transport/trace.h"

ReaderSlot g_ReaderSlots[kReaderSlotCount];

ReaderSlot *SlotAt(int slot) { return slot >= 0 && slot < kReaderSlotCount ? &g_ReaderSlots[slot] : nullptr; }

namespace {

constexpr size_t kMarkerNameSize = sizeof kPrivateMutexPrefix + kMaxReaderNameLength;

enum class Marker { New, Existed, Failed };

// Creates the named mutex. *handle gets the handle, or null when the
// creation failed. On Windows a failure means a mutex of the name exists
// that this user may not open (made under another user's security), and is
// taken as it always was; on POSIX it is the marker's own failure (its
// directory refused, its guard held too long, no room for its file).
Marker CreateMarker(const char *name, HANDLE *handle)
{
    *handle = CreateMutexA(nullptr, FALSE, name);
    if (*handle == nullptr) {
#if defined(_WIN32)
        return Marker::Existed;
#else
        return Marker::Failed;
#endif
    }
    return GetLastError() == ERROR_ALREADY_EXISTS ? Marker::Existed : Marker::New;
}

void CloseMarker(HANDLE *handle)
{
    if (*handle != nullptr)
        CloseHandle(*handle);
    *handle = nullptr;
}

OpenResult Opened(int n) { return OpenResult{OpenEnd::Opened, n}; }
OpenResult NotOpened(OpenEnd end) { return OpenResult{end, -1}; }

// Steps of CT_open after the probes: fills slot n from a fresh enumeration
// unless it is open already. kept is the marker for the mode, or null; it
// becomes the slot's or is closed.
OpenResult OpenSlot(int n, int mode, HANDLE kept)
{
    ReaderSlot &slot = g_ReaderSlots[n];
    {
        const SlotGuard guard(n);
        if (slot.Record != nullptr) {
            // Already open here: nothing changes, the requested mode included.
            CloseMarker(&kept);
            return Opened(n);
        }
    }
    // Enumeration reaches readers that other slots hold; no other slot
    // operation may run meanwhile. Another thread may have opened the slot
    // between the two locks, hence the second look.
    const AllSlotsGuard all;
    if (slot.Record != nullptr) {
        CloseMarker(&kept);
        return Opened(n);
    }

    DeviceRecord *readers[kSelectionCapacity] = {};
    int found = 0;
    SelectReaders(readers, kSelectionCapacity, &found);
    if (found < n) {
        FreeDeviceList(readers, found);
        CloseMarker(&kept);
        return NotOpened(OpenEnd::NoReader);
    }
    slot.Record = readers[n - 1];
    for (int i = n - 1; i + 1 < kSelectionCapacity && readers[i] != nullptr; ++i)
        readers[i] = readers[i + 1];
    readers[kSelectionCapacity - 1] = nullptr;
    FreeDeviceList(readers, found - 1);

    if (mode == READER_MODE_SHARE)
        slot.ShareMarker = kept;
    else if (mode == READER_MODE_PRIVATE)
        slot.PrivateMarker = kept;
    return Opened(n);
}

}  // namespace

OpenResult ReaderOpenByName(const char *readerName, int mode)
{
    if (readerName == nullptr)
        return NotOpened(OpenEnd::BadName);
    const size_t nameLength = strnlen(readerName, kMaxReaderNameLength + 1);
    if (nameLength > kMaxReaderNameLength)
        return NotOpened(OpenEnd::BadName);
    char upper[kMaxReaderNameLength + 1];
    std::memcpy(upper, readerName, nameLength + 1);
    CharUpperA(upper);
    if (std::strncmp(upper, kReaderNamePrefix, kReaderNamePrefixLength) != 0)
        return NotOpened(OpenEnd::BadName);
    // The number comes from the character as the caller wrote it.
    const int n = ReaderNumberOfCharacter(readerName[kReaderNamePrefixLength]);
    if (n == 0)
        return NotOpened(OpenEnd::BadName);

    char shareName[kMarkerNameSize];
    char privateName[kMarkerNameSize];
    TextBuilder(shareName, sizeof shareName).Append(kShareMutexPrefix).Append(upper);
    TextBuilder(privateName, sizeof privateName).Append(kPrivateMutexPrefix).Append(upper);

    // The probe that matches the requested mode is kept as the slot's marker
    // from here on, so no other process can pass the same probes while this
    // one enumerates devices.
    HANDLE kept = nullptr;
    HANDLE probe = nullptr;
    const Marker privateMarker = CreateMarker(privateName, &probe);
    if (privateMarker != Marker::New) {
        CloseMarker(&probe);
        return NotOpened(privateMarker == Marker::Failed ? OpenEnd::MarkerFailed : OpenEnd::Busy);
    }
    if (mode == READER_MODE_PRIVATE)
        kept = probe;
    else
        CloseMarker(&probe);

    const Marker shareMarker = CreateMarker(shareName, &probe);
    if (shareMarker == Marker::Failed || (mode == READER_MODE_PRIVATE && shareMarker != Marker::New)) {
        CloseMarker(&probe);
        CloseMarker(&kept);
        return NotOpened(shareMarker == Marker::Failed ? OpenEnd::MarkerFailed : OpenEnd::Busy);
    }
    if (mode == READER_MODE_SHARE)
        kept = probe;
    else
        CloseMarker(&probe);

    return OpenSlot(n, mode, kept);
}

OpenResult ReaderOpen(int number, int mode)
{
    if (number < 1 || number > kReaderMaxNumber)
        return NotOpened(OpenEnd::BadName);
    const char name[] = {kReaderNamePrefix[0], kReaderNamePrefix[1], kReaderNamePrefix[2], ReaderNameCharacter(number),
                         '\0'};
    static_assert(kReaderNamePrefixLength == 3, "the name above");
    return ReaderOpenByName(name, mode);
}

const char *ReaderMarkerProblem()
{
#if defined(_WIN32)
    return "";
#else
    static thread_local std::string problem;
    problem = platform::MarkerProblem();
    return problem.c_str();
#endif
}

void ReaderClose(int slotNumber)
{
    ReaderSlot *slot = SlotAt(slotNumber);
    if (slot == nullptr)
        return;
    const SlotGuard guard(slotNumber);
    OD_CloseDevice(slot->Record);
    slot->Record = nullptr;
    CloseMarker(&slot->ShareMarker);
    CloseMarker(&slot->PrivateMarker);
}

TALVEN_EXPORT int TALVEN_CALL CT_open(const char *readerName, int mode, int /*reserved*/)
{
    return ReaderOpenByName(readerName, mode).Slot;
}

TALVEN_EXPORT int TALVEN_CALL CT_close(int slotNumber)
{
    TraceMessage("CT_close()____________");
    ReaderClose(slotNumber);
    return 0;
}
