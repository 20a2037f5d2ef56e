#include "pcsc/reader_port.h"

#include <stdio.h>
#include <string.h>

#include "api/talven.h"

namespace pcsc {
namespace {

constexpr int kTunnelFailure = 0xFFFF;

PortAnswer FromStatus(int sw, const uint8_t *data, int length)
{
    PortAnswer a{};
    if (sw == kTunnelFailure) {
        a.End = PortEnd::ReaderFailed;
        return a;
    }
    a.End = PortEnd::Answered;
    a.StatusWord = static_cast<uint16_t>(sw);
    if (sw == 0x9000 && length > 0) {
        a.Length = static_cast<size_t>(length) <= kMaxTunnelResponse ? static_cast<size_t>(length) : 0;
        memcpy(a.Data, data, a.Length);
    }
    return a;
}

} // namespace

OpenEnd OpenReader(int number, int *slot)
{
    char name[8];
    snprintf(name, sizeof name, "USB%c", static_cast<char>('0' + number));
    *slot = CT_open(name, TALVEN_OPEN_MODE_SHARE, 0);
    return *slot > 0 ? OpenEnd::Opened : OpenEnd::NoSuchReader;
}

void CloseReader(int slot) { CT_close(slot); }

PortAnswer ResetCard(int slot)
{
    uint8_t length = 0;
    uint8_t atr[256] = {};
    const int sw = ICC_reset(slot, &length, atr);
    return FromStatus(sw, atr, length);
}

PortAnswer Exchange(int slot, const uint8_t *apdu, size_t length)
{
    int responseLength = 0;
    uint8_t response[256] = {};
    const int sw = ICC_tsi_api(slot, static_cast<int>(length), apdu, &responseLength, response);
    return FromStatus(sw, response, responseLength);
}

bool ReaderAnswers(int) { return true; }

} // namespace pcsc
