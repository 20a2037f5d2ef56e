// SPDX-License-Identifier: BSD-3-Clause
#include "tools/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/exit_codes.h"

namespace tool {
namespace {

std::string Reason() { return std::strerror(errno); }

} // namespace

StateFile::StateFile(const std::string &path) : path_(path)
{
    // The lock lives on a file of its own: the state file itself is
    // replaced by a rename, and a lock on the file replaced would guard
    // nothing for the next run.
    const std::string lockPath = path_ + ".lock";
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0)
        throw ToolError{kExitFile, "cannot open " + lockPath + ": " + Reason()};
    int rc;
    do {
        rc = flock(lockFd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const std::string reason = Reason();
        close(lockFd_);
        lockFd_ = -1;
        throw ToolError{kExitFile, "cannot lock " + lockPath + ": " + reason};
    }
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines_.push_back(line);
    }
}

StateFile::~StateFile()
{
    if (lockFd_ >= 0)
        close(lockFd_);   // releases the lock
}

void StateFile::Save(const std::vector<std::string> &lines) const
{
    const std::string temporary = path_ + ".new";   // only the lock holder writes it
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string &line : lines)
            out << line << "\n";
        out.flush();
        if (!out)
            throw ToolError{kExitFile, "cannot write " + temporary};
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        const std::string reason = Reason();
        std::remove(temporary.c_str());
        throw ToolError{kExitFile, "cannot write " + path_ + ": " + reason};
    }
}

} // namespace tool
