// SPDX-License-Identifier: BSD-3-Clause
#include "sim/card_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

constexpr size_t kShownLineBytes = 80;  // of a bad line, in the message

std::string Reason(int error) { return std::strerror(error); }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHexField(const std::string &text, Bytes *out)
{
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

std::string HexField(const uint8_t *bytes, size_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// A line as it may be shown on a terminal: bytes that do not print as \xNN.
std::string Printable(const std::string &line)
{
    std::string shown;
    for (size_t i = 0; i < line.size() && i < kShownLineBytes; ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            shown += static_cast<char>(b);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            shown += escaped;
        }
    }
    if (line.size() > kShownLineBytes)
        shown += "...";
    return shown;
}

std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string::npos)
            break;
        const size_t end = line.find_first_of(" \t\r", start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? line.size() : end;
    }
    return fields;
}

// "USBn" with n from 1 to 999, no leading zero.
bool ParseReader(const std::string &text, unsigned *number)
{
    if (text.size() < 4 || text.size() > 6 || text.compare(0, 3, "USB") != 0 || text[3] == '0')
        return false;
    unsigned n = 0;
    for (size_t i = 3; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
    }
    *number = n;
    return true;
}

bool WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ParseCardState(const std::string &text, const std::string &path, std::vector<CardStateLine> *lines,
                    std::string *error)
{
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::vector<std::string> fields = Fields(line);
        if (fields.empty())
            continue;
        CardStateLine entry;
        Bytes id;
        if ((fields.size() != 3 && fields.size() != 4) || !ParseReader(fields[0], &entry.reader) || fields[1] != "EF" ||
            fields[2].size() != 4 || !ParseHexField(fields[2], &id) ||
            (fields.size() == 4 && !ParseHexField(fields[3], &entry.contents))) {
            *error =
                "bad line " + std::to_string(number) + " in " + path + " (not USBn EF xxxx HEX): " + Printable(line);
            return false;
        }
        entry.fileId = static_cast<uint16_t>(id[0] << 8 | id[1]);
        entry.text = line;
        lines->push_back(std::move(entry));
    }
    return true;
}

CardStateFile::~CardStateFile() { Close(); }

bool CardStateFile::Open(const std::string &path, std::string *error)
{
    Close();
    path_ = path;
    saved_ = false;
    entries_.clear();
    for (;;) {
        created_ = false;
        fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno == EEXIST)
                continue;  // another run made it first
            created_ = fd_ >= 0;
        }
        if (fd_ < 0) {
            const int e = errno;
            *error = "cannot open " + path + ": " +
                (e == ELOOP ? std::string("a symbolic link (name the file itself)") : Reason(e));
            return false;
        }
        int rc;
        do {
            rc = flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            *error = "cannot lock " + path + ": " + Reason(errno);
            Close();
            return false;
        }
        struct stat held {
        }, named{};
        if (fstat(fd_, &held) != 0) {
            *error = "cannot read " + path + ": " + Reason(errno);
            Close();
            return false;
        }
        if (lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            if (!S_ISREG(held.st_mode)) {
                *error = "cannot read " + path + ": not a regular file";
                Close();
                return false;
            }
            mode_ = held.st_mode & 07777;
            break;
        }
        // Replaced (or removed) while this run waited: the lock guards the
        // old file only.
        created_ = false;
        Close();
    }

    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t n = read(fd_, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = "cannot read " + path + ": " + Reason(errno);
            Close();
            return false;
        }
        if (n == 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    if (!ParseCardState(text, path, &entries_, error)) {
        entries_.clear();
        Close();
        return false;
    }
    return true;
}

void CardStateFile::Apply(const std::vector<std::shared_ptr<Card>> &cards) const
{
    for (const CardStateLine &e : entries_) {
        if (e.reader > cards.size())
            continue;
        Card &card = *cards[e.reader - 1];
        const auto current = card.File(e.fileId);
        if (current && current->size() == e.contents.size())
            card.AddFile(e.fileId, e.contents);
    }
}

bool CardStateFile::Save(const std::vector<std::shared_ptr<Card>> &cards, std::string *error)
{
    if (fd_ < 0) {
        *error = "cannot write " + path_ + ": not open";
        return false;
    }
    std::string text;
    for (size_t i = 0; i < cards.size(); ++i) {
        for (const uint16_t fid : cards[i]->FileIds()) {
            const auto contents = cards[i]->File(fid);
            const uint8_t id[2] = {static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)};
            text += "USB" + std::to_string(i + 1) + " EF " + HexField(id, 2) + " " +
                HexField(contents->data(), contents->size()) + "\n";
        }
    }
    for (const CardStateLine &e : entries_) {
        if (e.reader > cards.size())
            text += e.text + "\n";
    }

    // Only the holder of the lock writes NAME.new: one that is there was
    // left by a run that died while saving.
    const std::string temporary = path_ + ".new";
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot write " + temporary + ": " + Reason(errno);
        return false;
    }
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot write " + temporary + ": " + Reason(errno);
        return false;
    }
    bool ok = fchmod(fd, mode_) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int e = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && rename(temporary.c_str(), path_.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        *error = "cannot write " + path_ + ": " + Reason(e);
        return false;
    }
    // The rename itself lasts once the directory is on disk.
    const size_t slash = path_.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    saved_ = true;
    return true;
}

void CardStateFile::Close()
{
    if (fd_ < 0)
        return;
    // A file this run made for the lock, and never filled, goes again.
    if (created_ && !saved_) {
        struct stat held {
        }, named{};
        if (fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev && named.st_size == 0)
            unlink(path_.c_str());
    }
    close(fd_);  // gives the lock up
    fd_ = -1;
    created_ = false;
}

}  // namespace sim
