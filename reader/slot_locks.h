// SPDX-License-Identifier: BSD-3-Clause
// Locks of the reader slots. Each slot has one, held for a whole operation
// on it: a card operation (its two or three vendor commands and the pause
// after a failed send), CT_close, SetUsbOpenMode, GetUsbOpenMode, and the
// part of CT_open that looks at and fills the slot. So one thread's
// commands never interleave with another's on the same reader, and a record
// is never freed while another thread sends through it.
//
// Enumeration sends the identity command to every device, readers held by
// other slots included, so CT_open enumerates holding every slot lock.
//
// Lock order: the table lock first, then slot locks in ascending slot
// number. No code takes the table lock, or a lower slot's lock, while it
// holds a slot lock; a thread holding one slot lock takes no other.
//
// The locks are taken only in the exports; the functions beneath them take
// none, so exports built on other operations lock once.
#ifndef TALVEN_READER_SLOT_LOCKS_H
#define TALVEN_READER_SLOT_LOCKS_H

// Holds the lock of one slot for its lifetime; a number that names no slot
// locks nothing (such calls touch no slot state).
class SlotGuard {
public:
    explicit SlotGuard(int slot);
    ~SlotGuard();
    SlotGuard(const SlotGuard &) = delete;
    SlotGuard &operator=(const SlotGuard &) = delete;

private:
    int slot_;
};

// Holds the table lock and every slot lock, taken in the lock order, for
// its lifetime: no other slot operation runs meanwhile.
class AllSlotsGuard {
public:
    AllSlotsGuard();
    ~AllSlotsGuard();
    AllSlotsGuard(const AllSlotsGuard &) = delete;
    AllSlotsGuard &operator=(const AllSlotsGuard &) = delete;
};

#endif
