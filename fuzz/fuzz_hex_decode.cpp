// SPDX-License-Identifier: BSD-3-Clause
// CHexToBin on any text of any length, in buffers of exactly the size the
// decoder relies on: the output must be the digits' bytes, the text its
// digits compacted to the front with zeros behind, and BinToCHex must give
// the digits back in upper case.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/talven.h"
#include "fuzz/fuzz_world.h"

namespace {

int Value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string digits;
    for (size_t i = 0; i < size; ++i)
        if (Value(static_cast<char>(data[i])) >= 0)
            digits += static_cast<char>(data[i]);
    const size_t d = digits.size();
    std::vector<uint8_t> expected;
    for (size_t j = 0; j < d; j += 2)
        expected.push_back(
            static_cast<uint8_t>(j + 1 < d ? Value(digits[j]) * 16 + Value(digits[j + 1]) : Value(digits[j])));

    // Heap copies of the exact sizes, so ASan sees a read or write past them.
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size != 0)
        std::memcpy(text.get(), data, size);
    std::unique_ptr<unsigned char[]> out(new unsigned char[expected.size() + 1]);
    fuzz::Check(CHexToBin(out.get(), text.get(), static_cast<int>(size)) == out.get(), "CHexToBin result");
    fuzz::Check((expected.empty() || std::memcmp(out.get(), expected.data(), expected.size()) == 0) &&
                    out[expected.size()] == 0,
                "decoded bytes");
    fuzz::Check(d == 0 || std::memcmp(text.get(), digits.data(), d) == 0, "compacted digits");
    for (size_t i = d; i < size; ++i)
        fuzz::Check(text[i] == 0, "zeros behind the digits");

    // Even digit counts come back as they were, in upper case.
    std::unique_ptr<char[]> hex(new char[2 * expected.size() + 1]);
    BinToCHex(hex.get(), out.get(), static_cast<unsigned int>(expected.size()));
    for (size_t i = 0; i < d - d % 2; ++i) {
        const char c = digits[i];
        fuzz::Check(hex[i] == (c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c), "BinToCHex digits");
    }
    fuzz::Check(hex[2 * expected.size()] == 0, "BinToCHex terminator");

    // A length of zero or less decodes nothing and leaves the text alone.
    if (size != 0)
        std::memcpy(text.get(), data, size);
    unsigned char empty = 0xCC;
    CHexToBin(&empty, text.get(), -static_cast<int>(size));
    fuzz::Check(empty == 0 && (size == 0 || std::memcmp(text.get(), data, size) == 0), "non-positive length");
    return 0;
}
