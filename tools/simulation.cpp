// SPDX-License-Identifier: BSD-3-Clause
#include "tools/simulation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "reader/reader_system.h"
#include "sim/card_presence.h"
#include "sim/machine.h"
#include "tools/apdu_secrets.h"
#include "tools/exit_codes.h"
#include "tools/hex.h"

namespace tool {
namespace {

constexpr long kMaxSimReaders = sim::kMaxSimulatedReaders;  // drives 1..19; drive 0 is the disk

std::string MakePrivateDirectory()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/talven-markers-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw ToolError{kExitFile, "cannot make a marker directory under " + pattern};
    return pattern;
}

// Appends text in one write under the file's lock, so that the lines of runs
// side by side do not interleave.
void AppendLocked(const std::string &path, const std::string &text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw ToolError{kExitFile, "cannot write " + path + ": " + std::strerror(errno)};
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    size_t done = 0;
    while (rc == 0 && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            rc = -1;
        else
            done += static_cast<size_t>(n);
    }
    int error = errno;
    // A file system may report a failed write only at the close.
    if (close(fd) != 0 && rc == 0) {
        rc = -1;
        error = errno;
    }
    if (rc != 0)
        throw ToolError{kExitFile, "cannot write " + path + ": " + std::strerror(error)};
}

}  // namespace

Simulation::Simulation(const Args &args)
{
    const bool simulate = args.Has("simulate");
    if (!simulate && (args.Has("sim-state") || args.Has("sim-log")))
        throw ToolError{kExitUsage, "--sim-state and --sim-log need --simulate"};
    if (args.Has("mutex-dir")) {
        ReaderSetMarkerDirectory(args.Value("mutex-dir").c_str());
    } else if (simulate) {
        // Markers of a simulated reader mean nothing to other processes.
        ownMutexDir_.path = MakePrivateDirectory();
        ReaderSetMarkerDirectory(ownMutexDir_.path.c_str());
    }
    if (!simulate)
        return;
    const std::string count = args.Value("simulate");
    const long n = count.empty() ? 1 : ParseNumber(count, "--simulate", 1, kMaxSimReaders);
    world_.Attach(0, std::make_shared<sim::Disk>());
    const std::string presenceDir = sim::PresenceDirFromEnvironment();
    if (!presenceDir.empty())
        world_.FollowPlugs([presenceDir](unsigned position) {
            return position == 0 || sim::ReaderPlugged(presenceDir, "USB" + std::to_string(position));
        });
    for (long i = 1; i <= n; ++i) {
        auto reader = std::make_shared<sim::Reader>();
        cards_.push_back(sim::MakeDemoCard());
        reader->InsertCard(cards_.back());
        // The card leaves while TALVEN_SIM_DIR holds its removal file.
        const std::string &dir = presenceDir;
        if (!dir.empty()) {
            const std::string name = sim::Machine::ReaderName(static_cast<size_t>(i - 1));
            reader->FollowPresence([dir, name] { return sim::CardInserted(dir, name); });
        }
        world_.Attach(static_cast<unsigned>(i), reader);
    }
    statePath_ = args.Value("sim-state");
    logPath_ = args.Value("sim-log");
    showSecrets_ = args.Has("show-secrets");
    LoadState();
    drives_ = std::make_unique<sim::ScopedDrives>(world_);
}

Simulation::OwnDirectory::~OwnDirectory()
{
    if (!path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

Simulation::~Simulation() { drives_.reset(); }

void Simulation::LoadState()
{
    if (statePath_.empty())
        return;
    std::string error;
    state_ = std::make_unique<sim::CardStateFile>();
    if (!state_->Open(statePath_, &error))
        throw ToolError{kExitFile, error};
    state_->Apply(cards_);
}

void Simulation::Finish()
{
    if (state_) {
        std::string error;
        const bool saved = state_->Save(cards_, &error);
        state_.reset();  // the next run may go on
        if (!saved)
            throw ToolError{kExitFile, error};
    }
    if (!logPath_.empty()) {
        std::string text;
        for (size_t i = 0; i < cards_.size(); ++i) {
            for (const sim::Bytes &apdu : cards_[i]->ReceivedApdus())
                text +=
                    "USB" + std::to_string(i + 1) + " " + ApduTraceText(apdu.data(), apdu.size(), showSecrets_) + "\n";
        }
        AppendLocked(logPath_, text);
    }
}

}  // namespace tool
