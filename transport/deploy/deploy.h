// Steps of the support-library deployment below PrepareDll_98/_ME: writing a
// library out of the resources and loading it.
#ifndef TALVEN_TRANSPORT_DEPLOY_DEPLOY_H
#define TALVEN_TRANSPORT_DEPLOY_DEPLOY_H

#include "platform/win32.h"

// Resources of this library that hold the support libraries.
#define TALVEN_RESOURCE_TYPE "DLL_LIB"
constexpr int kDeviceIfResource = 101;
constexpr int kWnAspi32Resource = 103;

constexpr unsigned kSearchBufferLength = 1024;

// Writes the resource (type, integer id) of module to path, replacing any
// file there. 1 when the file could be created and the resource was handed
// to the write, else 0.
int ExtractResource(HMODULE module, const char *type, int id, const char *path);

// Write the library into the first of the system, Windows and current
// directories that accepts it. 1 and the full path written (MAX_PATH room)
// when one did, else 0.
int ExtractDll_98(char *writtenPath);
int ExtractDll_ME(char *writtenPath);

// Load the library at path and fetch its entry points, all or nothing; the
// outcome shows in STMassLibrary / AspiLibrary.
void LoadDll_98(const char *path);
void LoadDll_ME(const char *path);

// A FARPROC as the entry point's own type.
template <typename Entry>
Entry EntryCast(FARPROC proc)
{
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(proc));
}

#endif
