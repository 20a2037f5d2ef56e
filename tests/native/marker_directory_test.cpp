// SPDX-License-Identifier: BSD-3-Clause
// The per-user marker directory when another user made it first: for each
// fallback ($XDG_RUNTIME_DIR/talven and /tmp/talven-mutex-UID) and each state
// another user can leave there (a 0700 folder of theirs, a 0777 folder of
// theirs, a link to a folder of theirs), a marker fails with an error naming
// the directory and nothing is created in the other user's folder. The
// victim is a made-up user in a forked child, so no real user's directory
// is touched; needs root.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/control.h"
#include "platform/win32.h"

namespace {

// What the child saw: "ok DIR" or "refused PROBLEM".
std::string MarkerAsUser(uid_t user, const char *runtimeDirectory)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
            _exit(126);
        if (runtimeDirectory != nullptr)
            setenv("XDG_RUNTIME_DIR", runtimeDirectory, 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        platform::SetMutexDirectory(nullptr);
        HANDLE marker = CreateMutexA(nullptr, FALSE, "SHARE OPEN MUTEX STRING test USB1");
        const std::string text = marker != nullptr ? std::string("ok ") + platform::MutexDirectory()
                                                   : "refused " + platform::MarkerProblem();
        const bool written = write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 125);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed " + std::to_string(status);
    return text;
}

size_t EntryCount(const std::string &directory)
{
    size_t count = 0;
    if (DIR *d = opendir(directory.c_str())) {
        while (const dirent *e = readdir(d))
            count += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        closedir(d);
    }
    return count;
}

void Remove(const std::string &path)
{
    const std::string command = "rm -rf '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

class FallbackDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to play two other users";
        // Made-up users, unlikely to own anything on this machine.
        victim_ = 61000 + static_cast<uid_t>(getpid() % 2000);
        attacker_ = victim_ + 2000;
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/talven-fallback-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        ASSERT_EQ(chmod(scratch_.c_str(), 0755), 0);
        runtime_ = scratch_ + "/runtime";
        ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
        ASSERT_EQ(chown(runtime_.c_str(), victim_, victim_), 0);
        theirs_ = scratch_ + "/theirs";
        ASSERT_EQ(mkdir(theirs_.c_str(), 0777), 0);
        ASSERT_EQ(chmod(theirs_.c_str(), 0777), 0);
        ASSERT_EQ(chown(theirs_.c_str(), attacker_, attacker_), 0);
    }
    void TearDown() override
    {
        if (!scratch_.empty())
            Remove(scratch_);
        if (victim_ != 0)
            Remove("/tmp/talven-mutex-" + std::to_string(victim_));
    }

    uid_t victim_ = 0;
    uid_t attacker_ = 0;
    std::string scratch_;
    std::string runtime_;
    std::string theirs_;
};

TEST_F(FallbackDirectory, MadeFirstByAnotherUserIsRefused)
{
    enum class State { Missing, Theirs0700, Theirs0777, LinkToTheirs, Own0755 };
    const struct {
        State state;
        const char *what;
        bool refused;
    } states[] = {
        {State::Missing, "not there: made 0700", false},
        {State::Theirs0700, "another user's 0700 folder", true},
        {State::Theirs0777, "another user's 0777 folder", true},
        {State::LinkToTheirs, "a link to another user's folder", true},
        {State::Own0755, "the user's own, readable by others", true},
    };
    for (const bool runtime : {true, false}) {
        const std::string fallback = runtime ? runtime_ + "/talven" : "/tmp/talven-mutex-" + std::to_string(victim_);
        for (const auto &s : states) {
            const std::string what = fallback + ", " + s.what;
            Remove(fallback);
            switch (s.state) {
            case State::Missing: break;
            case State::Theirs0700:
            case State::Theirs0777:
            case State::Own0755:
                ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0) << what;
                ASSERT_EQ(chmod(fallback.c_str(),
                                s.state == State::Theirs0700       ? 0700
                                    : s.state == State::Theirs0777 ? 0777
                                                                   : 0755),
                          0);
                ASSERT_EQ(chown(fallback.c_str(), s.state == State::Own0755 ? victim_ : attacker_,
                                s.state == State::Own0755 ? victim_ : attacker_),
                          0);
                break;
            case State::LinkToTheirs:
                ASSERT_EQ(symlink(theirs_.c_str(), fallback.c_str()), 0) << what;
                ASSERT_EQ(lchown(fallback.c_str(), attacker_, attacker_), 0);
                break;
            }
            const std::string seen = MarkerAsUser(victim_, runtime ? runtime_.c_str() : nullptr);
            if (!s.refused) {
                EXPECT_EQ(seen, "ok " + fallback) << what;
                struct stat info;
                ASSERT_EQ(lstat(fallback.c_str(), &info), 0) << what;
                EXPECT_TRUE(S_ISDIR(info.st_mode)) << what;
                EXPECT_EQ(info.st_uid, victim_) << what;
                EXPECT_EQ(info.st_mode & 0777, 0700u) << what;
            } else {
                EXPECT_EQ(seen.rfind("refused ", 0), 0u) << what << ": " << seen;
                EXPECT_NE(seen.find("marker directory " + fallback), std::string::npos) << what << ": " << seen;
                const std::string target = s.state == State::LinkToTheirs ? theirs_ : fallback;
                EXPECT_EQ(EntryCount(target), 0u) << what << ": something was made there";
            }
        }
        Remove(fallback);
    }
}

TEST_F(FallbackDirectory, ARuntimeDirectoryNotTheUsersOwnIsPassedOver)
{
    // $XDG_RUNTIME_DIR of another user (or open to others) is not used; the
    // /tmp fallback is.
    ASSERT_EQ(chown(runtime_.c_str(), attacker_, attacker_), 0);
    EXPECT_EQ(MarkerAsUser(victim_, runtime_.c_str()), "ok /tmp/talven-mutex-" + std::to_string(victim_));
    EXPECT_EQ(EntryCount(runtime_), 0u);
    ASSERT_EQ(chown(runtime_.c_str(), victim_, victim_), 0);
    ASSERT_EQ(chmod(runtime_.c_str(), 0777), 0);
    EXPECT_EQ(MarkerAsUser(victim_, runtime_.c_str()), "ok /tmp/talven-mutex-" + std::to_string(victim_));
    EXPECT_EQ(MarkerAsUser(victim_, "relative/path"), "ok /tmp/talven-mutex-" + std::to_string(victim_));
}

}  // namespace
