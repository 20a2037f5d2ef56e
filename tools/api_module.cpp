// SPDX-License-Identifier: BSD-3-Clause
// talven.exe's table: the entry points of a loaded TALVEN.dll, looked up by
// their plain names.
#include <windows.h>

#include "tools/talven_api.h"

namespace tool {
namespace {

template <typename Fn>
bool Look(HMODULE module, const char *name, Fn *slot, std::string *missing)
{
    *slot = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    if (*slot == nullptr && missing->empty())
        *missing = name;
    return *slot != nullptr;
}

}  // namespace

bool ApiFromModule(void *handle, TalvenApi *a, std::string *missing)
{
    HMODULE m = static_cast<HMODULE>(handle);
    missing->clear();
    *a = TalvenApi{};
    bool ok = true;
#define LOOK(name, arguments) ok &= Look(m, #name, &a->name, missing);
    TALVEN_EXPORTS(LOOK)
#undef LOOK
    return ok;
}

}  // namespace tool
