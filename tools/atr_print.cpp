// SPDX-License-Identifier: BSD-3-Clause
#include "tools/atr_print.h"

#include "tools/hex.h"
#include "tools/json.h"

namespace tool {
namespace {

const char *TckText(TckState s)
{
    switch (s) {
    case TckState::Correct: return "correct";
    case TckState::Wrong: return "wrong";
    case TckState::Missing: return "missing";
    default: return "absent";
    }
}

std::string ProtocolList(const AtrDecoding &d)
{
    std::string s;
    for (int t : d.protocols)
        s += (s.empty() ? "" : ", ") + ProtocolName(t);
    return s;
}

std::string ObjectLine(const CompactTlv &o)
{
    std::string s = "  " + o.name + ": " + (o.value.empty() ? "(empty)" : HexSpaced(o.value));
    return o.meaning.empty() ? s : s + " (" + o.meaning + ")";
}

}  // namespace

std::string AtrDecodingText(const AtrDecoding &d)
{
    std::string s;
    for (const AtrByte &b : d.bytes) {
        std::string name = b.name;
        name.resize(5, ' ');
        s += name + HexCompact(&b.value, 1) + "  " + b.meaning + "\n";
    }
    if (!d.bytes.empty() && d.bytes[0].name == "TS" && d.bytes.size() > 1)
        s += "protocols: " + ProtocolList(d) + "\n";
    if (!d.historical.empty()) {
        s += "historical bytes: " + HexSpaced(d.historical);
        std::string printable;
        for (uint8_t c : d.historical)
            printable += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        s += "  \"" + printable + "\"\n";
        s += "  category " + d.historicalDecoding.category + "\n";
        for (const CompactTlv &o : d.historicalDecoding.objects)
            s += ObjectLine(o) + "\n";
    }
    s += d.fault.empty() ? "well-formed\n" : "fault: " + d.fault + "\n";
    return s;
}

std::string AtrDecodingJson(const AtrDecoding &d)
{
    std::vector<std::string> bytes;
    for (const AtrByte &b : d.bytes)
        bytes.push_back(
            JsonObject().Add("name", b.name).Add("value", HexCompact(&b.value, 1)).Add("meaning", b.meaning).Text());
    std::vector<std::string> protocols;
    for (int t : d.protocols)
        protocols.push_back(std::to_string(t));
    std::vector<std::string> objects;
    for (const CompactTlv &o : d.historicalDecoding.objects)
        objects.push_back(JsonObject()
                              .Add("tag", static_cast<long>(o.tag))
                              .Add("name", o.name)
                              .Add("value", HexCompact(o.value))
                              .Add("meaning", o.meaning)
                              .Text());
    JsonObject historical;
    historical.Add("bytes", HexCompact(d.historical)).Add("category", d.historicalDecoding.category);
    historical.AddRaw("objects", JsonArray(objects));
    return JsonObject()
        .AddRaw("bytes", JsonArray(bytes))
        .Add("convention", d.inverse ? "inverse" : "direct")
        .AddRaw("protocols", JsonArray(protocols))
        .AddRaw("historical", historical.Text())
        .Add("tck", TckText(d.tck))
        .AddRaw("fault", d.fault.empty() ? "null" : JsonString(d.fault))
        .Text();
}

}  // namespace tool
