// SPDX-License-Identifier: BSD-3-Clause
// The ATR decoder on any bytes: it must end, name a fault for anything the
// standard does not allow, account for every byte it names as the ATR's
// own, and print (text and JSON) whatever it decoded.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_world.h"
#include "tools/atr_decode.h"
#include "tools/atr_print.h"

// What the program hands the decoder at most: ICC_reset reports up to 255
// bytes, and atr --decode takes no more.
constexpr size_t kMaxInput = 255;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        size = kMaxInput;
    const tool::AtrDecoding d = tool::DecodeAtr(data, size);
    fuzz::Check(d.bytes.size() <= size, "more bytes named than given");
    // TS, T0 and the interface bytes lead; TCK follows the historical bytes.
    for (size_t i = 0; i < d.bytes.size(); ++i) {
        const bool tck = d.bytes[i].name == "TCK";
        fuzz::Check(!tck || i + 1 == d.bytes.size(), "TCK is not the last byte named");
        fuzz::Check(d.bytes[i].value == data[tck ? i + d.historical.size() : i], "a named byte is not the ATR's");
    }
    if (d.fault.empty()) {
        // A well-formed ATR is every byte named, its historical bytes between.
        fuzz::Check(d.bytes.size() + d.historical.size() == size, "well-formed, yet bytes left over");
        fuzz::Check(size <= tool::kMaxAtrLength, "well-formed, yet longer than 33 bytes");
        fuzz::Check(d.tck == tool::TckState::Absent || d.tck == tool::TckState::Correct,
                    "well-formed with a wrong or missing TCK");
    }
    fuzz::Check(!tool::AtrDecodingText(d).empty(), "no text");
    fuzz::Check(tool::AtrDecodingJson(d).front() == '{', "no JSON object");
    return 0;
}
