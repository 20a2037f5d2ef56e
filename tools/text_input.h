// SPDX-License-Identifier: BSD-3-Clause
// A script's text from a file or from standard input ("-").
#ifndef TALVEN_TOOLS_TEXT_INPUT_H
#define TALVEN_TOOLS_TEXT_INPUT_H

#include <cstddef>
#include <string>

namespace tool {

// The whole text; throws ToolError (kExitFile) when it cannot be read (a
// directory, no such file) or is longer than limit bytes.
std::string ReadTextInput(const std::string &path, size_t limit);

}  // namespace tool

#endif
