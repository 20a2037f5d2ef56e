// SPDX-License-Identifier: BSD-3-Clause
// Load and unload notifications: the choice of transport for the life of the
// process, and the preparation and unloading of its support library.
#include <cstring>

#include "transport/backend.h"
#include "transport/core.h"

int OsKind = OS_NT;
HMODULE LibraryModule = nullptr;

namespace {

int OsKindOfVersion(BOOL ok, const OSVERSIONINFOA &version)
{
    // A failed query leaves nothing to go by; the NT family is the safe guess.
    if (!ok || version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS)
        return OS_NT;
    if (version.dwMinorVersion == 10)
        return OS_98;
    if (version.dwMinorVersion == 90)
        return OS_ME;
    return OS_NT;
}

}  // namespace

int ChooseOsKind(BOOL ok, const OSVERSIONINFOA &version)
{
    // A kind whose back end this build lacks (the x64 build has only
    // pass-through) is the NT family's.
    const int kind = OsKindOfVersion(ok, version);
    return BackEndFor(kind).Kind == kind ? kind : OS_NT;
}

void TransportProcessAttach(HMODULE module)
{
    LibraryModule = module;
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;  // 148
    const BOOL ok = GetVersionExA(&version);
    const BackEnd &backEnd = UseBackEnd(ChooseOsKind(ok, version));
    if (backEnd.Attach != nullptr)
        backEnd.Attach();
}

void TransportProcessDetach(bool processExiting)
{
    // At process exit the system unloads every module itself; calling
    // FreeLibrary from here then is unsafe.
    if (processExiting)
        return;
    const BackEnd &backEnd = BackEndFor(OsKind);
    if (backEnd.Detach != nullptr)
        backEnd.Detach();
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    LibraryModule = static_cast<HMODULE>(instance);
    if (reason == DLL_PROCESS_ATTACH)
        TransportProcessAttach(static_cast<HMODULE>(instance));
    else if (reason == DLL_PROCESS_DETACH)
        TransportProcessDetach(reserved != nullptr);
    return TRUE;
}
#else
// The native library's load and unload notifications. The module handle
// names this library's image so that its resources can be found.
namespace {
__attribute__((constructor)) void OnLibraryLoad()
{
    static char self;
    TransportProcessAttach(static_cast<HMODULE>(&self));
}
__attribute__((destructor)) void OnLibraryUnload() { TransportProcessDetach(true); }
}  // namespace
#endif
