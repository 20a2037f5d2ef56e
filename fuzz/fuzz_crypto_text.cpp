// SPDX-License-Identifier: BSD-3-Clause
// The DES, MAC and SHA-1 text entry points on any texts, each in a buffer of
// exactly its length (and the output buffers exactly the size each export
// relies on). Where the texts are well formed, the result must equal the
// byte export's on the decoded bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/talven.h"
#include "crypto/des_bitslice.h"
#include "fuzz/fuzz_world.h"

namespace {

bool AllDigits(const std::string &s)
{
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::vector<uint8_t> Decode(const std::string &s)
{
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

std::string Hex(const uint8_t *b, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string t;
    for (size_t i = 0; i < n; ++i) {
        t += digits[b[i] >> 4];
        t += digits[b[i] & 15];
    }
    return t;
}

// A zero-terminated copy on the heap, exactly as long as the text.
std::unique_ptr<char[]> Text(const std::string &s)
{
    std::unique_ptr<char[]> t(new char[s.size() + 1]);
    std::memcpy(t.get(), s.c_str(), s.size() + 1);
    return t;
}

bool UpperHex(const char *t, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!((t[i] >= '0' && t[i] <= '9') || (t[i] >= 'A' && t[i] <= 'F')))
            return false;
    return t[n] == 0;
}

// The input after its first two bytes, cut into fields at zero bytes.
std::vector<std::string> Fields(const uint8_t *data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    while (fields.size() < 3)
        fields.emplace_back();
    return fields;
}

void Sha1Text(const uint8_t *data, size_t size)
{
    // The text is rewritten in place: a writable copy of exactly its length.
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size != 0)
        std::memcpy(text.get(), data, size);
    std::unique_ptr<char[]> digest(new char[41]);
    fuzz::Check(SHA1VB(text.get(), static_cast<unsigned int>(size), digest.get()) == 1, "SHA1VB result");
    fuzz::Check(UpperHex(digest.get(), 40), "SHA1VB digest text");
    const std::string original(reinterpret_cast<const char *>(data), size);
    if (size % 2 == 0 && AllDigits(original)) {
        const std::vector<uint8_t> message = Decode(original);
        uint8_t bytes[20];
        SHA1(message.data(), static_cast<unsigned int>(message.size()), bytes);
        fuzz::Check(Hex(bytes, 20) == digest.get(), "SHA1VB equals SHA1");
    }
}

void DesText(bool triple, int mode, const std::vector<std::string> &f)
{
    auto key = Text(f[0]);
    auto dataText = Text(f[1]);
    std::unique_ptr<char[]> out(new char[513]);
    const int sw = (triple ? TripleDESVB : SingleDESVB)(mode, key.get(), 0, dataText.get(), out.get());
    fuzz::Check(sw == 0x9000, "DES text result");
    const size_t n = std::strlen(out.get());
    fuzz::Check(n % 16 == 0 && n <= 512 && UpperHex(out.get(), n), "DES text output");
    const size_t keyChars = triple ? 32 : 16;
    if ((mode & 0xFF) != 1 && (mode & 0xFF) != 2) {
        fuzz::Check(n == 0, "DES text with another mode");
        return;
    }
    if (f[0].size() >= keyChars && AllDigits(f[0].substr(0, keyChars)) && f[1].size() % 2 == 0 && f[1].size() <= 512 &&
        AllDigits(f[1])) {
        const std::vector<uint8_t> k = Decode(f[0].substr(0, keyChars));
        const std::vector<uint8_t> d = Decode(f[1]);
        std::vector<uint8_t> expected(d.size() + 8);
        (triple ? TripleDES : SingleDES)(mode, k.data(), static_cast<int>(d.size()), d.data(), expected.data());
        const size_t blocks = (d.size() + 7) / 8;
        fuzz::Check(Hex(expected.data(), 8 * blocks) == out.get(), "DES text equals DES bytes");
        // Every way through the blocks (table rounds, each bit-sliced form
        // this processor runs) gives the same bytes; one of them, by the
        // text's length, per input.
        if (DesForcePath(static_cast<DesPath>(f[1].size() / 2 % kDesPathCount))) {
            std::vector<uint8_t> forced(d.size() + 8);
            (triple ? TripleDES : SingleDES)(mode, k.data(), static_cast<int>(d.size()), d.data(), forced.data());
            fuzz::Check(forced == expected, "DES paths agree");
        }
        DesClearForcedPath();
    }
}

void MacText(bool triple, const std::vector<std::string> &f)
{
    auto key = Text(f[0]);
    auto iv = Text(f[1]);
    auto dataText = Text(f[2]);
    std::unique_ptr<char[]> mac(new char[9]);
    const int sw = (triple ? TripleMACVB : SingleMACVB)(key.get(), iv.get(), 0, dataText.get(), mac.get());
    const size_t n = std::strlen(mac.get());
    fuzz::Check((sw == 0x9000 && n == 8 && UpperHex(mac.get(), 8)) || (sw == 0x6700 && n == 0), "MAC text output");
    const size_t keyChars = triple ? 32 : 16;
    if (f[0].size() == keyChars && AllDigits(f[0]) && f[1].size() == 16 && AllDigits(f[1]) && f[2].size() % 2 == 0 &&
        f[2].size() <= 2048 && AllDigits(f[2])) {
        const std::vector<uint8_t> k = Decode(f[0]), v = Decode(f[1]), d = Decode(f[2]);
        uint8_t bytes[4];
        fuzz::Check((triple ? TripleMAC : SingleMAC)(k.data(), v.data(), static_cast<int>(d.size()), d.data(), bytes) ==
                        0,
                    "MAC result");
        fuzz::Check(Hex(bytes, 4) == mac.get(), "MAC text equals MAC bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t which = data[0] % 5;
    const int mode = (data[1] >= 0xF0 ? data[1] << 8 : 0) | data[1] % 4;  // 0..3, some with high bits
    data += 2;
    size -= 2;
    switch (which) {
    case 0: Sha1Text(data, size); break;
    case 1: DesText(false, mode, Fields(data, size)); break;
    case 2: DesText(true, mode, Fields(data, size)); break;
    case 3: MacText(false, Fields(data, size)); break;
    default: MacText(true, Fields(data, size)); break;
    }
    return 0;
}
