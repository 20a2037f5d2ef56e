// SPDX-License-Identifier: BSD-3-Clause
// Win32 critical sections over recursive pthread mutexes. Win32 gives these
// calls no failure result; a mutex that cannot be made or taken is a broken
// process, so it ends here rather than running unlocked.
#include <pthread.h>
#include <stdlib.h>

#include "platform/win32.h"

namespace {

void Check(int result)
{
    if (result != 0)
        abort();
}

}  // namespace

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutexattr_t attributes;
    Check(pthread_mutexattr_init(&attributes));
    // Windows lets the owning thread enter again; so does this.
    Check(pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE));
    Check(pthread_mutex_init(&section->Mutex, &attributes));
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { Check(pthread_mutex_lock(&section->Mutex)); }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { Check(pthread_mutex_unlock(&section->Mutex)); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->Mutex); }

}  // extern "C"
