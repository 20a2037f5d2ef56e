// The native program's table: the linked library, and the readers' INQUIRY
// texts through the inward reader interface (the DLL has no export for
// them).
#include "reader/reader_api.h"
#include "tools/talven_api.h"

namespace tool {
namespace {

// The n-th reader of the same selection CT_open makes.
bool NativeDetails(int number, ReaderDetails *out)
{
    ReaderIdentity readers[kReaderMaxNumber];
    const int found = ReaderList(readers, kReaderMaxNumber);
    if (number < 1 || number > found || number > kReaderMaxNumber)
        return false;
    const ReaderIdentity &r = readers[number - 1];
    out->vendor = r.Vendor;
    out->product = r.Product;
    out->revision = r.Revision;
    return true;
}

} // namespace

TalvenApi NativeApi()
{
    TalvenApi a;
#define TALVEN_API_LINKED(name, arguments) a.name = &::name;
    TALVEN_EXPORTS(TALVEN_API_LINKED)
#undef TALVEN_API_LINKED
    a.Details = &NativeDetails;
    return a;
}

} // namespace tool
