// SPDX-License-Identifier: BSD-3-Clause
#include "tools/file_sha1.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

#include "crypto/sha1.h"
#include "tools/exit_codes.h"
#include "tools/interrupt.h"

namespace tool {

std::array<uint8_t, 20> Sha1OfFile(const std::string &path)
{
    const bool standardInput = path == "-";
    const std::string shown = standardInput ? "standard input" : path;
#if defined(_WIN32)
    if (standardInput)
        _setmode(_fileno(stdin), _O_BINARY);  // the bytes, not text with CR LF turned into LF
#endif
    // C stdio rather than a stream: a read error (a directory, an I/O
    // fault) is a return value here, where a stream buffer may throw.
    std::FILE *f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw ToolError{kExitFile, "cannot open " + shown + ": " + std::strerror(errno)};
    SHA1Context context;
    SHA1Reset(&context);
    std::vector<unsigned char> block(65536);
    size_t n = 0;
    int hashed = shaSuccess;
    while (hashed == shaSuccess && !Interrupted() && (n = std::fread(block.data(), 1, block.size(), f)) > 0)
        hashed = SHA1Input(&context, block.data(), static_cast<uint32_t>(n));
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    if (!standardInput)
        std::fclose(f);
    StopIfInterrupted(" while reading " + shown);
    if (failed)
        throw ToolError{kExitFile, "cannot read " + shown + ": " + std::strerror(error != 0 ? error : EIO)};
    std::array<uint8_t, 20> digest{};
    if (hashed != shaSuccess || SHA1Result(&context, digest.data()) != shaSuccess)
        throw ToolError{kExitLimit, shown + " is longer than SHA-1 takes (2^64 bits)"};
    return digest;
}

}  // namespace tool
