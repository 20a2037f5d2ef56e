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
    a.CT_open = &::CT_open;
    a.CT_close = &::CT_close;
    a.GetUsbOpenMode = &::GetUsbOpenMode;
    a.SetUsbOpenMode = &::SetUsbOpenMode;
    a.ICC_reset = &::ICC_reset;
    a.ICC_tsi_api = &::ICC_tsi_api;
    a.ICC_tsi_apiT0 = &::ICC_tsi_apiT0;
    a.ICC_read_file = &::ICC_read_file;
    a.ICC_write_file = &::ICC_write_file;
    a.ICC_present = &::ICC_present;
    a.ICC_set_NAD = &::ICC_set_NAD;
    a.ICC_resetVB = &::ICC_resetVB;
    a.ICC_tsi_apiVB = &::ICC_tsi_apiVB;
    a.ICC_tsi_apiT0VB = &::ICC_tsi_apiT0VB;
    a.CHexToBin = &::CHexToBin;
    a.BinToCHex = &::BinToCHex;
    a.SingleDES = &::SingleDES;
    a.TripleDES = &::TripleDES;
    a.SingleMAC = &::SingleMAC;
    a.TripleMAC = &::TripleMAC;
    a.SHA1 = &::SHA1;
    a.SHA1VB = &::SHA1VB;
    a.SingleDESVB = &::SingleDESVB;
    a.TripleDESVB = &::TripleDESVB;
    a.SingleMACVB = &::SingleMACVB;
    a.TripleMACVB = &::TripleMACVB;
    a.Details = &NativeDetails;
    return a;
}

} // namespace tool
