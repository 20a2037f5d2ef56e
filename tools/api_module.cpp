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

} // namespace

bool ApiFromModule(void *handle, TalvenApi *a, std::string *missing)
{
    HMODULE m = static_cast<HMODULE>(handle);
    missing->clear();
    *a = TalvenApi{};
#define LOOK(name) Look(m, #name, &a->name, missing)
    bool ok = true;
    ok &= LOOK(CT_open);
    ok &= LOOK(CT_close);
    ok &= LOOK(GetUsbOpenMode);
    ok &= LOOK(SetUsbOpenMode);
    ok &= LOOK(ICC_reset);
    ok &= LOOK(ICC_tsi_api);
    ok &= LOOK(ICC_tsi_apiT0);
    ok &= LOOK(ICC_read_file);
    ok &= LOOK(ICC_write_file);
    ok &= LOOK(ICC_present);
    ok &= LOOK(ICC_set_NAD);
    ok &= LOOK(ICC_resetVB);
    ok &= LOOK(ICC_tsi_apiVB);
    ok &= LOOK(ICC_tsi_apiT0VB);
    ok &= LOOK(CHexToBin);
    ok &= LOOK(BinToCHex);
    ok &= LOOK(SingleDES);
    ok &= LOOK(TripleDES);
    ok &= LOOK(SingleMAC);
    ok &= LOOK(TripleMAC);
    ok &= LOOK(SHA1);
    ok &= LOOK(SHA1VB);
    ok &= LOOK(SingleDESVB);
    ok &= LOOK(TripleDESVB);
    ok &= LOOK(SingleMACVB);
    ok &= LOOK(TripleMACVB);
#undef LOOK
    return ok;
}

} // namespace tool
