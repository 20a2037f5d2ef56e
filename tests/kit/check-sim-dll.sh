#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# check-sim-dll.sh DLL DEF: the simulated-reader DLL has the release DLL's
# exports and system import libraries (check-dll.sh); it imports none of the
# calls that open a device, load a support library or choose a transport by
# the Windows version (those are bound to the simulation inside it); and
# every kernel32 function it imports is one that Windows XP has. Its thread
# runtime makes it need more than the release DLL (which loads on 98 and
# ME), so a new import from a toolchain update shows up here. The x64 DLL
# also imports the x64 exception-unwinding functions, which kernel32 of the
# first x64 Windows (XP x64, Server 2003) exports.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../wine/check-dll.sh" "$1" "$2"
imported=$("$here/../wine/pe-objdump.sh" "$1" -p | sed -n '/DLL Name: KERNEL32.dll/,/^$/p' | awk 'NF == 3 && $1 != "DLL" {print $3}')
for call in CreateFileA DeviceIoControl CloseHandle GetVersionExA LoadLibraryA; do
  if grep -qx "$call" <<<"$imported"; then
    echo "the simulated-reader DLL imports $call"; exit 1
  fi
done
xp_kernel32="AddVectoredExceptionHandler CreateEventA CreateMutexA CreateSemaphoreA DeleteCriticalSection DeleteFileA
DuplicateHandle EnterCriticalSection FindResourceA FlushFileBuffers FormatMessageA FreeLibrary FreeResource
GetCurrentDirectoryA GetCurrentProcess GetCurrentProcessId GetCurrentThread GetCurrentThreadId GetHandleInformation
GetLastError GetModuleHandleA GetModuleHandleW GetProcAddress GetProcessAffinityMask GetSystemDirectoryA
GetSystemTimeAsFileTime GetThreadContext GetThreadPriority GetTickCount GetWindowsDirectoryA InitializeCriticalSection
IsDBCSLeadByteEx IsDebuggerPresent LeaveCriticalSection LoadLibraryW LoadResource LocalFree LockResource
MultiByteToWideChar OpenProcess OutputDebugStringA RaiseException ReleaseSemaphore RemoveVectoredExceptionHandler
ResetEvent ResumeThread SearchPathA SetEvent SetFilePointer SetLastError SetProcessAffinityMask SetThreadContext
SetThreadPriority SizeofResource Sleep SuspendThread TlsAlloc TlsGetValue TlsSetValue TryEnterCriticalSection
VirtualProtect VirtualQuery WaitForMultipleObjects WaitForSingleObject WideCharToMultiByte WriteFile"
if "$here/../wine/pe-objdump.sh" "$1" -f | grep -q 'x86-64'; then
  xp_kernel32+=" RtlCaptureContext RtlLookupFunctionEntry RtlUnwindEx RtlVirtualUnwind __C_specific_handler"
fi
for call in $imported; do
  if ! grep -qw -- "$call" <<<"$xp_kernel32"; then
    echo "the simulated-reader DLL imports $call from kernel32, which is not on the list of Windows XP's"; exit 1
  fi
done
echo "no device, library-loading or version call imported; kernel32 imports all in Windows XP"
