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

namespace {

bool Absent(const std::string &file)
{
    struct stat st;
    return lstat(file.c_str(), &st) != 0;
}

// Deletes the file (inserted) or makes it, and the folder when it is missing.
bool SetAbsent(const std::string &dir, const std::string &file, bool inserted, std::string *error)
{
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

}  // namespace

std::string RemovalFile(const std::string &dir, const std::string &reader) { return dir + "/" + reader + ".removed"; }
std::string UnplugFile(const std::string &dir, const std::string &reader) { return dir + "/" + reader + ".unplugged"; }

bool CardInserted(const std::string &dir, const std::string &reader)
{
    return dir.empty() || Absent(RemovalFile(dir, reader));
}

bool ReaderPlugged(const std::string &dir, const std::string &reader)
{
    return dir.empty() || Absent(UnplugFile(dir, reader));
}

bool SetCardInserted(const std::string &dir, const std::string &reader, bool inserted, std::string *error)
{
    return SetAbsent(dir, RemovalFile(dir, reader), inserted, error);
}

bool SetReaderPlugged(const std::string &dir, const std::string &reader, bool plugged, std::string *error)
{
    return SetAbsent(dir, UnplugFile(dir, reader), plugged, error);
}

}  // namespace sim
