// SPDX-License-Identifier: BSD-3-Clause
#include "tools/atr_decode.h"

#include "tools/hex.h"

namespace tool {
namespace {

// ISO/IEC 7816-3 table 7: clock rate conversion factor Fi and the highest
// clock frequency, by the high nibble of TA1; 0 marks a reserved value.
struct FiEntry {
    int fi;
    const char *fmax;
};
const FiEntry kFi[16] = {{372, "4"},   {372, "5"},   {558, "6"}, {744, "8"}, {1116, "12"}, {1488, "16"},
                         {1860, "20"}, {0, ""},      {0, ""},    {512, "5"}, {768, "7.5"}, {1024, "10"},
                         {1536, "15"}, {2048, "20"}, {0, ""},    {0, ""}};
// Table 8: baud rate adjustment factor Di by the low nibble; 0 is reserved.
const int kDi[16] = {0, 1, 2, 4, 8, 16, 32, 64, 12, 20, 0, 0, 0, 0, 0, 0};

std::string Hex1(uint8_t b) { return HexCompact(&b, 1); }

std::string Ta1(uint8_t b)
{
    const FiEntry &f = kFi[b >> 4];
    const int di = kDi[b & 0x0F];
    std::string s = f.fi == 0 ? "Fi reserved (" + std::to_string(b >> 4) + ")"
                              : "Fi = " + std::to_string(f.fi) + ", f max = " + f.fmax + " MHz";
    s += di == 0 ? ", Di reserved (" + std::to_string(b & 0x0F) + ")" : ", Di = " + std::to_string(di);
    if (f.fi != 0 && di != 0 && f.fi % di == 0)
        s += " (" + std::to_string(f.fi / di) + " clock cycles per etu)";
    return s;
}

std::string Tc1(uint8_t b)
{
    if (b == 0xFF)
        return "N = 255: least guard time (12 etu under T=0, 11 etu under T=1)";
    return "extra guard time N = " + std::to_string(b) + " etu";
}

std::string Ta2(uint8_t b)
{
    std::string s = (b & 0x80) != 0 ? "specific mode, unable to change" : "specific mode, able to change";
    s += (b & 0x10) != 0 ? "; implicit parameters" : "; parameters of the interface bytes";
    return s + "; protocol T=" + std::to_string(b & 0x0F);
}

std::string Tc2(uint8_t b)
{
    if (b == 0)
        return "T=0 waiting time integer WI = 0 (reserved)";
    return "T=0 waiting time integer WI = " + std::to_string(b) + ": WT = " + std::to_string(b * 960) +
        " x Fi clock cycles";
}

std::string IfscByte(uint8_t b)
{
    if (b == 0x00 || b == 0xFF)
        return "IFSC " + std::to_string(b) + " (reserved)";
    return "IFSC = " + std::to_string(b) + " bytes";
}

std::string WaitingTimesByte(uint8_t b)
{
    const int bwi = b >> 4;
    const int cwi = b & 0x0F;
    std::string s = bwi > 9
        ? "BWI = " + std::to_string(bwi) + " (reserved)"
        : "BWI = " + std::to_string(bwi) + ": BWT = 11 etu + " + std::to_string((1 << bwi) * 960) + " x 372 / f";
    return s + "; CWI = " + std::to_string(cwi) + ": CWT = " + std::to_string((1 << cwi) + 11) + " etu";
}

std::string RedundancyByte(uint8_t b)
{
    std::string s = (b & 0x01) != 0 ? "error detection code CRC" : "error detection code LRC";
    return (b & 0xFE) != 0 ? s + " (reserved bits set)" : s;
}

std::string ClockAndClass(uint8_t b)
{
    static const char *const kStop[4] = {"clock stop not supported", "clock stop in state L", "clock stop in state H",
                                         "clock stop, no preference"};
    std::string s = kStop[b >> 6];
    std::string classes;
    if ((b & 0x01) != 0)
        classes += "A (5 V)";
    if ((b & 0x02) != 0)
        classes += std::string(classes.empty() ? "" : ", ") + "B (3 V)";
    if ((b & 0x04) != 0)
        classes += std::string(classes.empty() ? "" : ", ") + "C (1.8 V)";
    if ((b & 0x38) != 0)
        classes += std::string(classes.empty() ? "" : ", ") + "reserved classes";
    return s + "; classes " + (classes.empty() ? "none" : classes);
}

std::string SpuByte(uint8_t b)
{
    if (b == 0)
        return "SPU not used";
    return (b & 0x80) != 0 ? "SPU in proprietary use" : "SPU in standard use";
}

std::string Presence(uint8_t y, int group)
{
    static const char *const kNames[4] = {"TA", "TB", "TC", "TD"};
    std::string s;
    int n = 0;
    for (int bit = 0; bit < 4; ++bit) {
        if ((y >> bit & 1) != 0) {
            s += (s.empty() ? "" : " ") + std::string(kNames[bit]) + std::to_string(group);
            ++n;
        }
    }
    return n == 0 ? "no interface bytes follow" : s + (n == 1 ? " follows" : " follow");
}

// What TAi/TBi/TCi (kind 0, 1, 2) of group i mean. Group 1 is global,
// group 2 global and T=0; later groups belong to the T of the TD before
// them, and only the first such byte of each kind for T=1 and T=15 has a
// meaning.
struct GroupContext {
    int group = 1;
    int t = -1;           // the T that introduced the group (-1: group 1)
    bool seenT1[3] = {};  // first TA/TB/TC for T=1 already met
    bool seenT15[3] = {};
};

std::string InterfaceMeaning(GroupContext &g, int kind, uint8_t b)
{
    if (g.group == 1) {
        if (kind == 0)
            return Ta1(b);
        if (kind == 1)
            return b == 0 ? "deprecated (VPP not connected)" : "deprecated (VPP programming voltage and current)";
        return Tc1(b);
    }
    if (g.group == 2) {
        if (kind == 0)
            return Ta2(b);
        if (kind == 1)
            return "deprecated (VPP programming voltage)";
        return Tc2(b);
    }
    if (g.t == 1) {
        if (g.seenT1[kind])
            return "T=1 specific, not defined";
        g.seenT1[kind] = true;
        return kind == 0 ? IfscByte(b) : kind == 1 ? WaitingTimesByte(b) : RedundancyByte(b);
    }
    if (g.t == 15) {
        if (g.seenT15[kind] || kind == 2)
            return "global, not defined";
        g.seenT15[kind] = true;
        return kind == 0 ? ClockAndClass(b) : SpuByte(b);
    }
    return "specific to T=" + std::to_string(g.t);
}

bool Take(size_t length, size_t &at, const std::string &name, AtrDecoding &d)
{
    if (at >= kMaxAtrLength) {
        // No ATR is longer: what follows is not read as one.
        d.fault = "the interface bytes run past " + std::to_string(kMaxAtrLength) +
            " bytes, the longest ATR allowed (" + name + " would be byte " + std::to_string(at + 1) + ")";
        return false;
    }
    if (at < length)
        return true;
    d.fault = "the ATR ends where " + name + " should follow";
    return false;
}

}  // namespace

std::string ProtocolName(int t)
{
    switch (t) {
    case 0: return "T=0 (character protocol)";
    case 1: return "T=1 (block protocol)";
    case 14: return "T=14 (not defined by ISO/IEC)";
    case 15: return "T=15 (global interface bytes follow)";
    default: return "T=" + std::to_string(t) + " (reserved)";
    }
}

AtrDecoding DecodeAtr(const uint8_t *atr, size_t length)
{
    AtrDecoding d;
    if (length == 0 || atr == nullptr) {
        d.fault = "the ATR is empty";
        return d;
    }
    const uint8_t ts = atr[0];
    if (ts != 0x3B && ts != 0x3F) {
        d.bytes.push_back({"TS", ts, "neither direct (3B) nor inverse (3F) convention"});
        d.fault = "TS " + Hex1(ts) + " is no initial character";
        return d;
    }
    d.inverse = ts == 0x3F;
    d.bytes.push_back({"TS", ts, d.inverse ? "inverse convention" : "direct convention"});
    size_t at = 1;
    if (!Take(length, at, "T0", d))
        return d;
    const uint8_t t0 = atr[at++];
    const size_t k = t0 & 0x0F;
    d.bytes.push_back({"T0", t0, Presence(t0 >> 4, 1) + "; " + std::to_string(k) + " historical bytes"});

    bool tckNeeded = false;
    GroupContext g;
    uint8_t y = t0 >> 4;
    static const char *const kKinds[3] = {"TA", "TB", "TC"};
    for (;;) {
        for (int kind = 0; kind < 3; ++kind) {
            if ((y >> kind & 1) == 0)
                continue;
            const std::string name = kKinds[kind] + std::to_string(g.group);
            if (!Take(length, at, name, d))
                return d;
            const uint8_t b = atr[at++];
            d.bytes.push_back({name, b, InterfaceMeaning(g, kind, b)});
        }
        if ((y & 0x08) == 0)
            break;
        const std::string name = "TD" + std::to_string(g.group);
        if (!Take(length, at, name, d))
            return d;
        const uint8_t td = atr[at++];
        const int t = td & 0x0F;
        d.bytes.push_back({name, td, Presence(td >> 4, g.group + 1) + "; " + ProtocolName(t)});
        if (t != 0)
            tckNeeded = true;
        bool known = t == 15;
        for (int p : d.protocols)
            known = known || p == t;
        if (!known)
            d.protocols.push_back(t);
        ++g.group;
        g.t = t;
        y = td >> 4;
    }
    if (d.protocols.empty())
        d.protocols.push_back(0);

    const size_t left = length - at;
    const size_t got = left < k ? left : k;
    d.historical.assign(atr + at, atr + at + got);
    d.historicalDecoding = DecodeHistoricalBytes(d.historical.data(), d.historical.size());
    at += got;
    if (got < k) {
        d.fault = "T0 announces " + std::to_string(k) + " historical bytes, " + std::to_string(got) + " follow";
        if (tckNeeded)
            d.tck = TckState::Missing;
        return d;
    }

    if (tckNeeded) {
        if (at == length) {
            d.tck = TckState::Missing;
            d.fault = "TCK is missing (a protocol other than T=0 is indicated)";
            return d;
        }
        uint8_t x = 0;
        for (size_t i = 1; i <= at; ++i)
            x = static_cast<uint8_t>(x ^ atr[i]);
        d.tck = x == 0 ? TckState::Correct : TckState::Wrong;
        const uint8_t wanted = static_cast<uint8_t>(x ^ atr[at]);
        d.bytes.push_back(
            {"TCK", atr[at], x == 0 ? "check byte correct" : "check byte wrong, " + Hex1(wanted) + " expected"});
        ++at;
        if (x != 0)
            d.fault = "TCK is " + Hex1(atr[at - 1]) + ", the bytes T0 to TCK give " + Hex1(wanted);
    }
    if (at < length && d.fault.empty()) {
        d.fault = std::to_string(length - at) + (length - at == 1 ? " byte" : " bytes") + " after the end of the ATR" +
            (tckNeeded ? "" : " (no TCK is sent when only T=0 is indicated)");
    } else if (length > kMaxAtrLength && d.fault.empty()) {
        d.fault = "the ATR has " + std::to_string(length) + " bytes, at most 33 are allowed";
    }
    if (d.fault.empty() && !d.historicalDecoding.fault.empty())
        d.fault = "historical bytes: " + d.historicalDecoding.fault;
    return d;
}

}  // namespace tool
