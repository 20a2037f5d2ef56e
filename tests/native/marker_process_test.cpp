// Share and private markers between two real processes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/native/sim_fixture.h"

#ifndef MARKER_HOLDER_PATH
#  error "MARKER_HOLDER_PATH must name the helper program"
#endif

namespace {

// The helper, started with fork and exec so that it inherits no lock file
// descriptors of this process.
class Holder {
public:
    Holder(const char *name, int mode)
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
            const std::string modeText = std::to_string(mode);
            execl(MARKER_HOLDER_PATH, MARKER_HOLDER_PATH, test::PrivateMutexDirectory().c_str(), name,
                  modeText.c_str(), static_cast<char *>(nullptr));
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

} // namespace
