// SPDX-License-Identifier: BSD-3-Clause
// The part of Win32 the library calls. On Windows this is the system's own
// API; elsewhere platform/posix provides the same names and meanings.
#ifndef TALVEN_PLATFORM_WIN32_H
#define TALVEN_PLATFORM_WIN32_H

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include "platform/posix/win32_api.h"
#endif

#include <stdint.h>

// Handles travel in pointer-sized record fields: a HANDLE is 64 bits wide on
// x64 (the POSIX layer hands out small values).
inline uintptr_t HandleToField(HANDLE h) { return reinterpret_cast<uintptr_t>(h); }
inline HANDLE FieldToHandle(uintptr_t v) { return reinterpret_cast<HANDLE>(v); }

#endif
