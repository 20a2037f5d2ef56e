// SPDX-License-Identifier: BSD-3-Clause
#include "tools/historical_bytes.h"

#include "tools/hex.h"
#include "tools/status_words.h"

namespace tool {
namespace {

const char *TagName(int tag)
{
    switch (tag) {
    case 0x1: return "country code and national data";
    case 0x2: return "issuer identification number";
    case 0x3: return "card service data";
    case 0x4: return "initial access data";
    case 0x5: return "card issuer's data";
    case 0x6: return "pre-issuing data";
    case 0x7: return "card capabilities";
    case 0x8: return "status indicator";
    case 0xF: return "application identifier";
    default: return "reserved tag";
    }
}

std::string LifeCycle(uint8_t lcs)
{
    std::string s = "life cycle status " + HexCompact(&lcs, 1);
    if (lcs == 0x00)
        return s + " (no information given)";
    if (lcs == 0x01)
        return s + " (creation)";
    if (lcs == 0x03)
        return s + " (initialisation)";
    if ((lcs & 0xFD) == 0x05)
        return s + " (operational, activated)";
    if ((lcs & 0xFD) == 0x04)
        return s + " (operational, deactivated)";
    if ((lcs & 0xFC) == 0x0C)
        return s + " (termination)";
    return s;
}

std::string StatusIndicator(const std::vector<uint8_t> &v)
{
    if (v.size() == 1)
        return LifeCycle(v[0]);
    if (v.size() == 2 || v.size() == 3) {
        const size_t at = v.size() - 2;
        const int sw = v[at] << 8 | v[at + 1];
        const std::string meaning = SwMeaning(sw);
        std::string s = "status word " + SwText(sw) + (meaning.empty() ? "" : " (" + meaning + ")");
        return v.size() == 3 ? LifeCycle(v[0]) + ", " + s : s;
    }
    return "";
}

// Bits named in order from bit 8 down; "" for a bit without a name here.
std::string Flags(uint8_t b, const char *const names[8])
{
    std::string s;
    for (int bit = 7; bit >= 0; --bit) {
        const char *name = names[7 - bit];
        if ((b >> bit & 1) != 0 && name[0] != '\0')
            s += (s.empty() ? "" : ", ") + std::string(name);
    }
    return s.empty() ? "none of the listed services" : s;
}

std::string CardServiceData(const std::vector<uint8_t> &v)
{
    if (v.size() != 1)
        return "";
    static const char *const kNames[8] = {
        "selection by full DF name", "selection by partial DF name", "data objects in EF.DIR",
        "data objects in EF.ATR", "", "", "", ""};
    std::string s = Flags(v[0], kNames);
    s += (v[0] & 1) != 0 ? "; no master file" : "; master file present";
    return s;
}

std::string CardCapabilities(const std::vector<uint8_t> &v)
{
    if (v.empty() || v.size() > 3)
        return "";
    static const char *const kSelection[8] = {
        "DF by full name", "DF by partial name", "by path", "by file identifier", "implicit DF selection",
        "short EF identifiers", "record numbers", "record identifiers"};
    std::string s = "selection: " + Flags(v[0], kSelection);
    if (v.size() == 3) {
        const uint8_t b = v[2];
        s += std::string("; command chaining ") + ((b & 0x80) != 0 ? "yes" : "no");
        s += std::string(", extended Lc and Le ") + ((b & 0x40) != 0 ? "yes" : "no");
        const int channels = b & 0x07;
        s += ", logical channels: " + (channels == 7 ? std::string("8 or more") : std::to_string(channels + 1));
    }
    return s;
}

std::string Meaning(int tag, const std::vector<uint8_t> &v)
{
    switch (tag) {
    case 0x3: return CardServiceData(v);
    case 0x7: return CardCapabilities(v);
    case 0x8: return StatusIndicator(v);
    default: return "";
    }
}

// Objects in [p, p + n); a length running past the end is the fault.
void ReadCompactTlv(const uint8_t *p, size_t n, HistoricalBytes *out)
{
    size_t at = 0;
    while (at < n) {
        const int tag = p[at] >> 4;
        const size_t length = p[at] & 0x0F;
        if (length > n - at - 1) {
            out->fault = "compact-TLV object " + HexCompact(p + at, 1) + " (" + TagName(tag) + ") announces " +
                         std::to_string(length) + " bytes, " + std::to_string(n - at - 1) + " follow";
            return;
        }
        CompactTlv o;
        o.tag = tag;
        o.name = TagName(tag);
        o.value.assign(p + at + 1, p + at + 1 + length);
        o.meaning = Meaning(tag, o.value);
        out->objects.push_back(o);
        at += 1 + length;
    }
}

} // namespace

HistoricalBytes DecodeHistoricalBytes(const uint8_t *bytes, size_t length)
{
    HistoricalBytes h;
    if (length == 0)
        return h;
    const uint8_t category = bytes[0];
    if (category == 0x00) {
        h.category = "00: compact-TLV objects, then a status indicator in the last 3 bytes";
        if (length < 4) {
            h.fault = "category 00 needs the 3-byte status indicator after it";
            return h;
        }
        ReadCompactTlv(bytes + 1, length - 4, &h);
        CompactTlv status;
        status.tag = 0x8;
        status.name = TagName(0x8);
        status.value.assign(bytes + length - 3, bytes + length);
        status.meaning = StatusIndicator(status.value);
        h.objects.push_back(status);
    } else if (category == 0x80) {
        h.category = "80: compact-TLV objects";
        ReadCompactTlv(bytes + 1, length - 1, &h);
    } else if (category == 0x10) {
        h.category = "10: DIR data reference";
        if (length != 2)
            h.fault = "category 10 is followed by exactly one byte, here " + std::to_string(length - 1);
    } else if (category >= 0x81 && category <= 0x8F) {
        h.category = HexCompact(&category, 1) + ": reserved for future use";
    } else {
        h.category = HexCompact(&category, 1) + ": proprietary";
    }
    return h;
}

} // namespace tool
