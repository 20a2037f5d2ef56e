// SPDX-License-Identifier: BSD-3-Clause
// The cards' state file parser on any text: it refuses a text with one
// printable message naming the line, or gives lines that, written out
// again, parse to the same lines.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_world.h"
#include "sim/card_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<sim::CardStateLine> lines;
    std::string error;
    if (!sim::ParseCardState(text, "state", &lines, &error)) {
        fuzz::Check(error.rfind("bad line ", 0) == 0, "a refusal that names no line");
        for (const char c : error)
            fuzz::Check(c >= 0x20 && c < 0x7F, "a byte that does not print in the message");
        fuzz::Check(error.size() < 400, "a message longer than a line");
        return 0;
    }
    std::string again;
    for (const sim::CardStateLine &l : lines) {
        fuzz::Check(l.reader >= 1, "reader 0");
        fuzz::Check(l.text.find('\n') == std::string::npos, "a line holding a line break");
        again += l.text + "\n";
    }
    std::vector<sim::CardStateLine> second;
    fuzz::Check(sim::ParseCardState(again, "state", &second, &error), "a kept line no longer parses");
    fuzz::Check(second.size() == lines.size(), "lines lost when written out again");
    for (size_t i = 0; i < lines.size() && i < second.size(); ++i)
        fuzz::Check(second[i].reader == lines[i].reader && second[i].fileId == lines[i].fileId &&
                        second[i].contents == lines[i].contents,
                    "a line reads otherwise when written out again");
    return 0;
}
