// SPDX-License-Identifier: BSD-3-Clause
// talven des, tdes, mac, retail-mac and sha1: the library's crypto exports
// on byte arrays, with the hex text checked here first.
#include <algorithm>
#include <cstdint>

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/file_sha1.h"
#include "tools/hex.h"
#include "tools/json.h"

namespace tool {
namespace {

constexpr size_t kDesKey = 8;
constexpr size_t kTdesKey = 16;
constexpr size_t kBlock = 8;
constexpr size_t kMaxDesData = 512;   // the exports' working buffer
constexpr size_t kMaxMacData = 1024;  // more gives 0x6700

Bytes JoinedData(const Args &args, bool emptyAllowed)
{
    if (args.positional.empty())
        throw ToolError{kExitUsage, "talven " + args.command + " needs DATA (see talven " + args.command + " --help)"};
    std::string text;
    for (const std::string &p : args.positional)
        text += p + " ";  // each argument a group of its own (for a leading 0x)
    Bytes data = ParseHex(text, "DATA");
    if (data.empty() && !emptyAllowed)
        throw ToolError{kExitBadLength, "DATA is empty"};
    return data;
}

Bytes Key(const Args &args, size_t length, const char *what)
{
    if (!args.Has("key"))
        throw ToolError{kExitUsage, "talven " + args.command + " needs -k KEY"};
    Bytes key = ParseHex(args.Value("key"), "KEY");
    WipedBytes wipe(key);
    if (key.size() != length)
        throw ToolError{kExitBadLength,
                        std::string("KEY has ") + std::to_string(key.size()) + " bytes; " + what + " takes " +
                            std::to_string(length) + " (" + std::to_string(length * 2) + " hex digits)"};
    Bytes kept;
    kept.swap(key);  // the caller wipes it
    return kept;
}

int RunCipher(Context &c, bool triple)
{
    const bool encipher = c.args.Has("encipher");
    if (encipher == c.args.Has("decipher"))
        throw ToolError{kExitUsage, "talven " + c.args.command + " needs exactly one of --encipher and --decipher"};
    Bytes key = Key(c.args, triple ? kTdesKey : kDesKey, triple ? "two-key triple DES" : "DES");
    const WipedBytes wipeKey(key);
    const Bytes data = JoinedData(c.args, false);
    if (data.size() > kMaxDesData)
        throw ToolError{kExitBadLength, "DATA has " + std::to_string(data.size()) + " bytes; at most 512"};
    if (!encipher && data.size() % kBlock != 0)
        throw ToolError{kExitBadLength,
                        "DATA has " + std::to_string(data.size()) + " bytes; deciphering takes whole 8-byte blocks"};
    const int mode = encipher ? TALVEN_DES_MODE_ENCIPHER : TALVEN_DES_MODE_DECIPHER;
    // Output: the data completed to a whole block.
    unsigned char output[kMaxDesData + kBlock] = {};
    const auto fn = triple ? c.api.TripleDES : c.api.SingleDES;
    fn(mode, key.data(), static_cast<int>(data.size()), data.data(), output);
    const size_t n = (data.size() + kBlock - 1) / kBlock * kBlock;
    const std::string result = HexCompact(output, n);
    if (c.json)
        c.out << JsonObject()
                     .Add("operation", c.args.command + (encipher ? "-encipher" : "-decipher"))
                     .Add("output", result)
                     .Text()
              << "\n";
    else
        c.out << result << "\n";
    return kExitOk;
}

int RunMacOf(Context &c, bool retail)
{
    Bytes key = Key(c.args, retail ? kTdesKey : kDesKey, retail ? "the retail MAC" : "the DES MAC");
    const WipedBytes wipeKey(key);
    Bytes iv(kBlock, 0);
    if (c.args.Has("iv")) {
        iv = ParseHex(c.args.Value("iv"), "IV");
        if (iv.size() != kBlock)
            throw ToolError{kExitBadLength, "IV has " + std::to_string(iv.size()) + " bytes; it takes 8"};
    }
    const Bytes data = JoinedData(c.args, true);
    if (data.size() > kMaxMacData)
        throw ToolError{kExitBadLength, "DATA has " + std::to_string(data.size()) + " bytes; at most 1024"};
    unsigned char mac[4] = {};
    const unsigned char none = 0;
    const auto fn = retail ? c.api.TripleMAC : c.api.SingleMAC;
    const int rc = fn(key.data(), iv.data(), static_cast<int>(data.size()), data.empty() ? &none : data.data(), mac);
    if (rc != 0)
        throw ToolError{kExitBadLength, "the library refused the data length (" + std::to_string(data.size()) + ")"};
    const std::string result = HexCompact(mac, sizeof mac);
    if (c.json)
        c.out << JsonObject().Add("operation", c.args.command).Add("mac", result).Text() << "\n";
    else
        c.out << result << "\n";
    return kExitOk;
}

}  // namespace

int RunDes(Context &c) { return RunCipher(c, false); }
int RunTdes(Context &c) { return RunCipher(c, true); }
int RunMac(Context &c) { return RunMacOf(c, false); }
int RunRetailMac(Context &c) { return RunMacOf(c, true); }

int RunSha1(Context &c)
{
    const bool fromFile = c.args.Has("file");
    if (fromFile == !c.args.positional.empty())
        throw ToolError{kExitUsage, "talven sha1 needs either DATA or -f FILE"};
    unsigned char digest[20] = {};
    if (fromFile) {
        const std::array<uint8_t, 20> d = Sha1OfFile(c.args.Value("file"));
        std::copy(d.begin(), d.end(), digest);
    } else {
        const Bytes data = JoinedData(c.args, true);
        const unsigned char none = 0;
        const int rc = c.api.SHA1(data.empty() ? &none : data.data(), static_cast<unsigned>(data.size()), digest);
        if (rc != 0)
            throw ToolError{kExitLibrary, "SHA1 returned " + std::to_string(rc)};
    }
    const std::string result = HexCompact(digest, sizeof digest);
    if (c.json)
        c.out << JsonObject().Add("sha1", result).Text() << "\n";
    else
        c.out << result << "\n";
    return kExitOk;
}

}  // namespace tool
