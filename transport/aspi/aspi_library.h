// SPDX-License-Identifier: BSD-3-Clause
// ASPI for Win32, "WNASPI32.DLL", as this back end holds it: between
// operations either empty or a module handle and its entry point.
#ifndef TALVEN_TRANSPORT_ASPI_ASPI_LIBRARY_H
#define TALVEN_TRANSPORT_ASPI_ASPI_LIBRARY_H

#include "platform/win32.h"
#include "transport/aspi/srb_exec.h"

struct AspiLibraryState {
    HMODULE Module;
    SendASPI32Command_t SendASPI32Command;
};

extern AspiLibraryState AspiLibrary;

// Loads the library at path with its entry point, or leaves the state empty.
void LoadDll_ME(const char *path);
// Writes the library out of the resources and loads it (transport/deploy);
// the outcome shows in AspiLibrary.
void PrepareDll_ME();
// Unloads it and empties the state.
void FreeDll_ME();

#endif
