// SPDX-License-Identifier: BSD-3-Clause
#include "sim/card_presence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

const char kPresenceDirVariable[] = "TALVEN_SIM_DIR";

std::string PresenceDirFromEnvironment()
{
    const char *dir = std::getenv(kPresenceDirVariable);
    return dir != nullptr ? std::string(dir) : std::string();
}

std::string RemovalFile(const std::string &dir, const std::string &reader) { return dir + "/" + reader + ".removed"; }

bool CardInserted(const std::string &dir, const std::string &reader)
{
    struct stat st;
    return dir.empty() || lstat(RemovalFile(dir, reader).c_str(), &st) != 0;
}

bool SetCardInserted(const std::string &dir, const std::string &reader, bool inserted, std::string *error)
{
    const std::string file = RemovalFile(dir, reader);
    if (inserted) {
        if (unlink(file.c_str()) == 0 || errno == ENOENT)
            return true;
        *error = "cannot delete " + file + ": " + std::strerror(errno);
        return false;
    }
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    // The file's existence is the whole message: nothing is written to it,
    // and a link is never followed.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot make " + file + ": " + std::strerror(errno);
        return false;
    }
    if (close(fd) != 0) {
        *error = "cannot make " + file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace sim
