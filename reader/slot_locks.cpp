// SPDX-License-Identifier: BSD-3-Clause
#include "reader/slot_locks.h"

#include "platform/win32.h"
#include "reader/reader_slots.h"

namespace {

CRITICAL_SECTION g_TableLock;
CRITICAL_SECTION g_SlotLocks[kReaderSlotCount];

// Made by a static constructor. On Windows the C runtime runs it during the
// process-attach notification, before LoadLibrary returns, so before any
// export can be called; natively it runs at load, before main. Nothing is
// locked there. The locks are never deleted: like the slots, which stay
// open after detach, they live as long as the process, and no thread can
// then be left holding a deleted lock.
struct LockMaker {
    LockMaker()
    {
        InitializeCriticalSection(&g_TableLock);
        for (CRITICAL_SECTION &lock : g_SlotLocks)
            InitializeCriticalSection(&lock);
    }
};
LockMaker g_LockMaker;

bool NamesSlot(int slot) { return slot >= 0 && slot < kReaderSlotCount; }

}  // namespace

SlotGuard::SlotGuard(int slot) : slot_(slot)
{
    if (NamesSlot(slot_))
        EnterCriticalSection(&g_SlotLocks[slot_]);
}

SlotGuard::~SlotGuard()
{
    if (NamesSlot(slot_))
        LeaveCriticalSection(&g_SlotLocks[slot_]);
}

AllSlotsGuard::AllSlotsGuard()
{
    EnterCriticalSection(&g_TableLock);
    for (int slot = 0; slot < kReaderSlotCount; ++slot)
        EnterCriticalSection(&g_SlotLocks[slot]);
}

AllSlotsGuard::~AllSlotsGuard()
{
    for (int slot = kReaderSlotCount; slot-- > 0;)
        LeaveCriticalSection(&g_SlotLocks[slot]);
    LeaveCriticalSection(&g_TableLock);
}
