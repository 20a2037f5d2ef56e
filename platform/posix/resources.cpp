// SPDX-License-Identifier: BSD-3-Clause
// Resources of native modules. A native library has no resource section, so
// the process registers blobs per module (control.h); the Win32 resource
// functions then find them by type name and integer id as Windows would.
#include <strings.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/control.h"

namespace {

struct Resource {
    HMODULE module;
    std::string type;
    WORD id;
    std::vector<uint8_t> bytes;
};

std::mutex g_lock;
std::vector<std::unique_ptr<Resource>> &Registry()
{
    static std::vector<std::unique_ptr<Resource>> registry;
    return registry;
}

bool IsIntegerResource(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

}  // namespace

namespace platform {

void AddResource(HMODULE module, const char *type, WORD id, const void *data, size_t size)
{
    auto resource = std::make_unique<Resource>();
    resource->module = module;
    resource->type = type;
    resource->id = id;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    resource->bytes.assign(bytes, bytes + size);
    std::lock_guard<std::mutex> guard(g_lock);
    Registry().push_back(std::move(resource));
}

void RemoveResources(HMODULE module)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto &registry = Registry();
    for (size_t i = registry.size(); i-- > 0;) {
        if (registry[i]->module == module)
            registry.erase(registry.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace platform

extern "C" {

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    // Only what the library asks for: an integer id under a string type,
    // type names compared without regard to case as Windows stores them.
    if (name == nullptr || type == nullptr || !IsIntegerResource(name) || IsIntegerResource(type)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    std::lock_guard<std::mutex> guard(g_lock);
    bool typeSeen = false;
    for (const auto &r : Registry()) {
        if (r->module != module || strcasecmp(r->type.c_str(), type) != 0)
            continue;
        typeSeen = true;
        if (r->id == id)
            return r.get();
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource == nullptr ? 0 : static_cast<DWORD>(static_cast<Resource *>(resource)->bytes.size());
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (resource == nullptr)
        SetLastError(ERROR_INVALID_HANDLE);
    return resource;
}

LPVOID LockResource(HGLOBAL data) { return data == nullptr ? nullptr : static_cast<Resource *>(data)->bytes.data(); }

// As on Win32, resources need no freeing; the call reports FALSE.
BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // extern "C"
