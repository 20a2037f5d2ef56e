// SPDX-License-Identifier: BSD-3-Clause
#include "tools/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include "tools/exit_codes.h"
#include "tools/tool.h"

namespace tool {
namespace {

int g_outputError = 0;  // the reason of the first failed flush of standard output

// Flushes the stream and its stdio buffer; the error number of the first
// failure (EIO when the failure left none), or 0.
int Flush(std::ostream &stream, std::FILE *file)
{
    errno = 0;
    stream.flush();
    int error = errno;
    const bool streamFailed = stream.fail();
    errno = 0;
    if (std::fflush(file) != 0 && error == 0)
        error = errno;
    if (std::ferror(file) != 0 || streamFailed)
        return error != 0 ? error : EIO;
    return 0;
}

}  // namespace

void FlushOutput(std::ostream &out)
{
    // A write that overflowed the buffer may have failed already, inside
    // the command's last output: its reason is still in errno.
    const int earlier = errno;
    const bool failedBefore = out.fail();
    errno = 0;
    out.flush();
    if (out.fail() && g_outputError == 0 && &out == &std::cout) {
        const int error = failedBefore ? earlier : errno;
        g_outputError = error != 0 ? error : EIO;
    }
}

int CloseStandardStreams(int code, bool json)
{
    int error = Flush(std::cout, stdout);
    if (error != 0 && g_outputError != 0)
        error = g_outputError;
#if !defined(_WIN32)
    // Some file systems report a failed write only when the file is closed.
    // The stdio buffer is empty now, so nothing writes to the descriptor
    // after this.
    if (error == 0 && close(STDOUT_FILENO) != 0 && errno != EBADF)
        error = errno;
#endif
    if (error != 0) {
        ReportError(std::cerr, kExitOutput, std::string("cannot write standard output: ") + std::strerror(error), json);
        if (code == kExitOk)
            code = kExitOutput;
    }
    // Nowhere is left to tell of a failure on standard error: the code says it.
    if (Flush(std::cerr, stderr) != 0 && code == kExitOk)
        code = kExitOutput;
    return code;
}

}  // namespace tool
