// SPDX-License-Identifier: BSD-3-Clause
// Deployment of a support library: writing it out of this library's
// resources into the first directory that takes the whole file, and loading
// it, by the path written or else as the system search finds it. What a
// library is once loaded belongs to its back end (stmass/, aspi/).
#ifndef TALVEN_TRANSPORT_DEPLOY_DEPLOY_H
#define TALVEN_TRANSPORT_DEPLOY_DEPLOY_H

#include "platform/win32.h"

// Resources of this library that hold the support libraries.
#define TALVEN_RESOURCE_TYPE "DLL_LIB"
constexpr int kDeviceIfResource = 101;
constexpr int kWnAspi32Resource = 103;

constexpr unsigned kSearchBufferLength = 1024;

// Writes the resource (type, integer id) of module to path, replacing any
// file there. 1 when every byte was written; else 0, and a file left
// partly written is removed.
int ExtractResource(HMODULE module, const char *type, int id, const char *path);

// One support library as its back end deploys it.
struct SupportLibraryFile {
    int ResourceId;
    const char *FileName;    // the name it is written as
    const char *SearchName;  // the name searched for
    bool (*Loaded)();
    void (*Load)(const char *path);  // all entry points or none; Loaded tells
};

// Writes the library into the first of the system, Windows and current
// directories that accepts it and loads that file; when nothing was written
// or that load failed, loads what the system search finds instead. Nothing
// is loaded when the library is loaded already (it is still written).
void DeploySupportLibrary(const SupportLibraryFile &file);

// A FARPROC as the entry point's own type.
template <typename Entry>
Entry EntryCast(FARPROC proc)
{
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
}

#endif
