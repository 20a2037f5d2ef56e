// SPDX-License-Identifier: BSD-3-Clause
#include "tools/historical_bytes.h"

#include <algorithm>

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
    static const char *const kNames[8] = {"selection by full DF name",
                                          "selection by partial DF name",
                                          "data objects in EF.DIR",
                                          "data objects in EF.ATR",
                                          "",
                                          "",
                                          "",
                                          ""};
    std::string s = Flags(v[0], kNames);
    s += (v[0] & 1) != 0 ? "; no master file" : "; master file present";
    return s;
}

std::string CardCapabilities(const std::vector<uint8_t> &v)
{
    if (v.empty() || v.size() > 3)
        return "";
    static const char *const kSelection[8] = {"DF by full name",    "DF by partial name",    "by path",
                                              "by file identifier", "implicit DF selection", "short EF identifiers",
                                              "record numbers",     "record identifiers"};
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

// The registered application provider identifier of the PC/SC Workgroup,
// which contactless readers put in the ATR they make up for a storage card.
const uint8_t kPcscRid[5] = {0xA0, 0x00, 0x00, 0x03, 0x06};
// After the RID: SS (the standard), NN NN (the card name), 4 bytes RFU.
constexpr size_t kPcscAidLength = 12;

// The standard byte SS of the PC/SC storage-card identifier.
std::string StorageStandard(uint8_t ss)
{
    static const char *const kNames[] = {"no information given",
                                         "ISO/IEC 14443 A, part 1",
                                         "ISO/IEC 14443 A, part 2",
                                         "ISO/IEC 14443 A, part 3",
                                         "RFU",
                                         "ISO/IEC 14443 B, part 1",
                                         "ISO/IEC 14443 B, part 2",
                                         "ISO/IEC 14443 B, part 3",
                                         "RFU",
                                         "ISO/IEC 15693, part 1",
                                         "ISO/IEC 15693, part 2",
                                         "ISO/IEC 15693, part 3",
                                         "ISO/IEC 15693, part 4",
                                         "contact (ISO/IEC 7816-10) I2C",
                                         "contact (ISO/IEC 7816-10) extended I2C",
                                         "contact (ISO/IEC 7816-10) 2WBP",
                                         "contact (ISO/IEC 7816-10) 3WBP",
                                         "FeliCa"};
    const std::string code = "standard " + HexCompact(&ss, 1);
    if (ss < sizeof kNames / sizeof kNames[0])
        return code + " (" + kNames[ss] + ")";
    if (ss == 0x40)
        return code + " (low-frequency contactless card)";
    return code + " (RFU)";
}

// The card name NN NN, for the names most often met; others by number.
std::string StorageCardName(uint16_t nn)
{
    struct Name {
        uint16_t code;
        const char *name;
    };
    static const Name kNames[] = {
        {0x0001, "MIFARE Standard 1K"}, {0x0002, "MIFARE Standard 4K"},  {0x0003, "MIFARE Ultralight"},
        {0x0026, "MIFARE Mini"},        {0x003A, "MIFARE Ultralight C"},
    };
    const uint8_t b[2] = {static_cast<uint8_t>(nn >> 8), static_cast<uint8_t>(nn)};
    std::string s = "card name " + HexSpaced(std::vector<uint8_t>(b, b + 2));
    for (const Name &n : kNames) {
        if (n.code == nn)
            return s + " (" + n.name + ")";
    }
    return s;
}

// 80 4F LL AID: an application identifier in BER-TLV (tag 4F, ISO/IEC
// 7816-4) where compact-TLV objects would stand, as PC/SC's storage-card ATR
// has it: RID A0 00 00 03 06, SS, NN NN, 4 bytes RFU. True, with the object
// added and *used its bytes, when the historical bytes hold one whole. Read
// only where the compact-TLV reading fails: "4F" is also the compact-TLV
// object "initial access data" of 15 bytes.
bool ReadApplicationIdentifier(const uint8_t *p, size_t n, HistoricalBytes *out, size_t *used)
{
    if (n < 2 || p[0] != 0x4F || p[1] == 0 || p[1] > n - 2)
        return false;
    const size_t length = p[1];
    CompactTlv o;
    o.tag = 0x4F;
    o.name = "application identifier (BER-TLV 4F)";
    o.value.assign(p + 2, p + 2 + length);
    if (length == kPcscAidLength && std::equal(kPcscRid, kPcscRid + sizeof kPcscRid, o.value.begin())) {
        const std::vector<uint8_t> &v = o.value;
        o.meaning = "PC/SC storage card: RID A0 00 00 03 06, " + StorageStandard(v[5]) + ", " +
            StorageCardName(static_cast<uint16_t>(v[6] << 8 | v[7])) + ", RFU " +
            HexSpaced(std::vector<uint8_t>(v.begin() + 8, v.end()));
    }
    out->objects.push_back(o);
    *used = 2 + length;
    return true;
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

}  // namespace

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
        // Bytes that are no compact-TLV may be the storage-card layout.
        HistoricalBytes ber;
        size_t used = 0;
        if (!h.fault.empty() && ReadApplicationIdentifier(bytes + 1, length - 1, &ber, &used)) {
            ReadCompactTlv(bytes + 1 + used, length - 1 - used, &ber);
            if (ber.fault.empty()) {
                ber.category =
                    h.category + ", led by an application identifier in BER-TLV (the PC/SC storage-card layout)";
                return ber;
            }
        }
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

}  // namespace tool
