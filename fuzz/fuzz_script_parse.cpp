// SPDX-License-Identifier: BSD-3-Clause
// The script parser on any text: it either refuses it with a ToolError
// naming a line, or gives lines whose APDUs the reader can carry; each
// line's pattern is then matched against the input's own bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_world.h"
#include "tools/apdu_text.h"
#include "tools/exit_codes.h"
#include "tools/script_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<tool::ScriptLine> lines;
    try {
        lines = tool::ParseScriptFile(text).lines;
    } catch (const tool::ToolError &e) {
        fuzz::Check(e.code == tool::kExitBadHex || e.code == tool::kExitBadLength || e.code == tool::kExitUsage ||
                        e.code == tool::kExitLimit,
                    "refused with an unexpected exit code");
        fuzz::Check(e.message.rfind("line ", 0) == 0 || e.message.rfind("the script", 0) == 0,
                    "a refusal that names no line");
        return 0;
    }
    const std::vector<uint8_t> subject(data, data + (size < 64 ? size : 64));
    size_t previous = 0;
    for (const tool::ScriptLine &line : lines) {
        fuzz::Check(line.number > previous, "line numbers out of order");
        previous = line.number;
        if (!line.reset)
            fuzz::Check(line.apdu.size() >= tool::kMinApdu && line.apdu.size() <= tool::kMaxApdu,
                        "an APDU of a length the reader cannot carry");
        if (line.expect) {
            (void)line.expect->Matches(subject, 0x9000);
            (void)line.expect->MatchesAtr(subject, 0x6A82);
        }
    }
    return 0;
}
