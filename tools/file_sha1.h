// SPDX-License-Identifier: BSD-3-Clause
// The SHA-1 digest of a file's bytes, read a block at a time: constant
// memory whatever the file's size. The library's SHA1 export takes the whole
// message in one buffer (and a 32-bit count), so files go through the
// incremental context the export itself is built on.
#ifndef TALVEN_TOOLS_FILE_SHA1_H
#define TALVEN_TOOLS_FILE_SHA1_H

#include <array>
#include <cstdint>
#include <string>

namespace tool {

// The digest of the file at path, or of standard input when path is "-".
// Throws ToolError: kExitFile when it cannot be opened or read,
// kExitInterrupted when a stop is asked for while it is read.
std::array<uint8_t, 20> Sha1OfFile(const std::string &path);

}  // namespace tool

#endif
