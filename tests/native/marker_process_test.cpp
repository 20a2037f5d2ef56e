// SPDX-License-Identifier: BSD-3-Clause
// Share and private markers between two real processes.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/control.h"
#include "tests/native/sim_fixture.h"

#ifndef MARKER_HOLDER_PATH
#  error "MARKER_HOLDER_PATH must name the helper program"
#endif

namespace {

// The helper, started with fork and exec so that it inherits no lock file
// descriptors of this process.
class Holder {
public:
    // user: when not 0, the helper runs as that user (and group).
    Holder(const char *name, int mode, const std::string &directory = test::PrivateMutexDirectory(), uid_t user = 0)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
                _exit(126);
            const std::string modeText = std::to_string(mode);
            execl(MARKER_HOLDER_PATH, MARKER_HOLDER_PATH, directory.c_str(), name, modeText.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        output_ = fdopen(fromChild[0], "r");
        if (output_ == nullptr || std::fscanf(output_, "%d", &slot_) != 1)
            slot_ = -2;
    }
    ~Holder() { Stop(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    int Slot() const { return slot_; }
    void Kill()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        Stop();
    }
    void Stop()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (output_ != nullptr)
            std::fclose(output_);
        output_ = nullptr;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE *output_ = nullptr;
    int slot_ = -2;
};

class MarkerAcrossProcesses : public test::SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        AddReader(0);
    }
};

TEST_F(MarkerAcrossProcesses, ShareHolderAllowsShareAndRefusesPrivate)
{
    Holder other("USB1", 1);
    ASSERT_EQ(other.Slot(), 1);
    EXPECT_EQ(CT_open("USB1", 2, 0), -1);
    EXPECT_EQ(CT_open("USB1", 1, 0), 1);
    EXPECT_EQ(GetUsbOpenMode(1), 1);
}

TEST_F(MarkerAcrossProcesses, PrivateHolderRefusesEveryMode)
{
    Holder other("usb1", 2);
    ASSERT_EQ(other.Slot(), 1);
    EXPECT_EQ(CT_open("USB1", 1, 0), -1);
    EXPECT_EQ(CT_open("USB1", 2, 0), -1);
    EXPECT_EQ(CT_open("USB1", 0, 0), -1);
    other.Stop();
    EXPECT_EQ(CT_open("USB1", 2, 0), 1);
}

TEST_F(MarkerAcrossProcesses, NoMarkerLeavesPrivateOpenPossible)
{
    Holder other("USB1", 0);
    ASSERT_EQ(other.Slot(), 1);
    EXPECT_EQ(CT_open("USB1", 2, 0), 1);
}

TEST_F(MarkerAcrossProcesses, ThisProcessRefusesTheHelper)
{
    ASSERT_EQ(CT_open("USB1", 2, 0), 1);
    Holder other("USB1", 1);
    EXPECT_EQ(other.Slot(), -1);
}

TEST_F(MarkerAcrossProcesses, AProcessThatDiesReleasesItsMarkers)
{
    Holder other("USB1", 2);
    ASSERT_EQ(other.Slot(), 1);
    other.Kill();
    EXPECT_EQ(CT_open("USB1", 2, 0), 1);
}

// A shared marker directory as the system makes it (root's, setgid and
// sticky, its group entitled, no access for others): a process of another
// user in the group sees this one's markers, and the reverse, as a root
// pcscd and a user's program must; a user outside the group can neither
// make nor lock anything there.
class MarkersAcrossUsers : public test::SimFixture {
protected:
    static constexpr uid_t kOtherUser = 65534;  // nobody, in the directory's group (nogroup)
    static constexpr gid_t kEntitled = 65534;
    static constexpr uid_t kOutsider = 65533;  // a made-up user, in none of its groups

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run a helper as another user";
        SimFixture::SetUp();
        AddReader(0);
        char pattern[] = "/tmp/talven-shared-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        shared_ = pattern;
        ASSERT_EQ(chown(shared_.c_str(), 0, kEntitled), 0);
        ASSERT_EQ(chmod(shared_.c_str(), 03770), 0);
        platform::SetMutexDirectory(shared_.c_str());
    }
    void TearDown() override
    {
        if (shared_.empty())
            return;
        CT_close(1);
        SimFixture::TearDown();
        const std::string remove = "rm -rf '" + shared_ + "'";
        EXPECT_EQ(std::system(remove.c_str()), 0);
    }
    // The helper could not start as the other user (a build tree it may not
    // enter): nothing to compare.
    static bool Unreachable(const Holder &holder) { return holder.Slot() == -2; }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(shared_.c_str())) {
            while (const dirent *e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string shared_;
};

TEST_F(MarkersAcrossUsers, OnlyTheSharedFormIsShared)
{
    const std::string plain = shared_ + "/plain";
    ASSERT_EQ(mkdir(plain.c_str(), 0700), 0);
    const struct {
        mode_t mode;
        uid_t owner;
        bool shared;
        const char *what;
    } cases[] = {
        {03770, 0, true, "root's, setgid and sticky, closed to others"},
        {03750, 0, true, "the group may only read and enter"},
        {01777, 0, false, "open to every user (the /tmp form)"},
        {03777, 0, false, "setgid and sticky but open to others"},
        {01770, 0, false, "no setgid: files would not get the group"},
        {02770, 0, false, "no sticky bit: members could replace each other's files"},
        {03770, kOtherUser, false, "not root's"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(chown(plain.c_str(), c.owner, kEntitled), 0);
        ASSERT_EQ(chmod(plain.c_str(), c.mode), 0);
        EXPECT_EQ(platform::IsSharedMutexDirectory(plain.c_str()), c.shared) << c.what;
    }
    const std::string link = shared_ + "/link";
    ASSERT_EQ(symlink(shared_.c_str(), link.c_str()), 0);
    EXPECT_TRUE(platform::IsSharedMutexDirectory(shared_.c_str()));
    EXPECT_FALSE(platform::IsSharedMutexDirectory(link.c_str()));  // never through a link
    EXPECT_FALSE(platform::IsSharedMutexDirectory((shared_ + "/missing").c_str()));
}

TEST_F(MarkersAcrossUsers, AnotherUsersShareMarkerRefusesPrivate)
{
    Holder other("USB1", 1, shared_, kOtherUser);
    if (Unreachable(other))
        GTEST_SKIP() << "the helper cannot run as another user from this build tree";
    ASSERT_EQ(other.Slot(), 1);
    EXPECT_EQ(CT_open("USB1", 2, 0), -1);
    EXPECT_EQ(CT_open("USB1", 1, 0), 1);
}

TEST_F(MarkersAcrossUsers, ThisProcessesPrivateMarkerRefusesAnotherUser)
{
    ASSERT_EQ(CT_open("USB1", 2, 0), 1);
    Holder other("USB1", 1, shared_, kOtherUser);
    if (Unreachable(other))
        GTEST_SKIP() << "the helper cannot run as another user from this build tree";
    EXPECT_EQ(other.Slot(), -1);
    CT_close(1);
    other.Stop();
    Holder again("USB1", 2, shared_, kOtherUser);
    EXPECT_EQ(again.Slot(), 1);  // root's files, left behind, serve the other user
}

TEST_F(MarkersAcrossUsers, LockFilesAreTheGroupsAndWorkReadOnly)
{
    ASSERT_EQ(CT_open("USB1", 1, 0), 1);
    CT_close(1);
    const std::vector<std::string> made = Entries();
    ASSERT_FALSE(made.empty());
    for (const std::string &name : made) {
        struct stat info;
        ASSERT_EQ(lstat((shared_ + "/" + name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_mode & 07777, 0660u) << name << ": members may open it, others not";
        EXPECT_EQ(info.st_gid, kEntitled) << name << ": the directory's group";
        // From here on the other user may only read the files.
        ASSERT_EQ(chmod((shared_ + "/" + name).c_str(), 0640), 0);
    }
    Holder other("USB1", 2, shared_, kOtherUser);
    if (Unreachable(other))
        GTEST_SKIP() << "the helper cannot run as another user from this build tree";
    EXPECT_EQ(other.Slot(), 1);
    EXPECT_EQ(CT_open("USB1", 1, 0), -1);  // its private marker holds on a file it may only read
}

TEST_F(MarkersAcrossUsers, AUserOutsideTheGroupCanNeitherMakeNorLock)
{
    ASSERT_EQ(CT_open("USB1", 2, 0), 1);
    const std::vector<std::string> before = Entries();
    Holder outsider("USB1", 1, shared_, kOutsider);
    if (Unreachable(outsider))
        GTEST_SKIP() << "the helper cannot run as another user from this build tree";
    EXPECT_EQ(outsider.Slot(), -1);
    outsider.Stop();
    EXPECT_EQ(Entries(), before);
    CT_close(1);
    // Nor does it hold anything that would refuse us.
    Holder again("USB1", 2, shared_, kOutsider);
    EXPECT_EQ(again.Slot(), -1);
    EXPECT_EQ(CT_open("USB1", 2, 0), 1);
}

}  // namespace
