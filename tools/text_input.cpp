// SPDX-License-Identifier: BSD-3-Clause
#include "tools/text_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/exit_codes.h"

namespace tool {

std::string ReadTextInput(const std::string &path, size_t limit)
{
    const bool standardInput = path == "-";
    const std::string shown = standardInput ? "standard input" : path;
    std::FILE *f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw ToolError{kExitFile, "cannot open " + shown + ": " + std::strerror(errno)};
    std::string text;
    char block[4096];
    bool tooLong = false;
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
        if (text.size() + n > limit) {
            tooLong = true;
            break;
        }
        text.append(block, n);
    }
    const int error = std::ferror(f) != 0 ? errno : 0;
    if (!standardInput)
        std::fclose(f);
    if (tooLong)
        throw ToolError{kExitLimit, shown + " is longer than " + std::to_string(limit) + " bytes"};
    if (error != 0)
        throw ToolError{kExitFile, "cannot read " + shown + ": " + std::strerror(error)};
    return text;
}

}  // namespace tool
