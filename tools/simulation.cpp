#include "tools/simulation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/posix/control.h"
#include "tools/apdu_secrets.h"
#include "tools/exit_codes.h"
#include "tools/hex.h"

namespace tool {
namespace {

constexpr long kMaxSimReaders = 9;   // drives 1..9; drive 0 is the disk
// The demo card's transparent files, as the state file keeps them.
const uint16_t kDemoFiles[] = {0x0101, 0x0102, 0x0103};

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
    const int error = errno;
    close(fd);
    if (rc != 0)
        throw ToolError{kExitFile, "cannot write " + path + ": " + std::strerror(error)};
}

} // namespace

Simulation::Simulation(const Args &args)
{
    const bool simulate = args.Has("simulate");
    if (!simulate && (args.Has("sim-state") || args.Has("sim-log")))
        throw ToolError{kExitUsage, "--sim-state and --sim-log need --simulate"};
    if (args.Has("mutex-dir")) {
        platform::SetMutexDirectory(args.Value("mutex-dir").c_str());
    } else if (simulate) {
        // Markers of a simulated reader mean nothing to other processes.
        ownMutexDir_ = MakePrivateDirectory();
        platform::SetMutexDirectory(ownMutexDir_.c_str());
    }
    if (!simulate)
        return;
    const std::string count = args.Value("simulate");
    const long n = count.empty() ? 1 : ParseNumber(count, "--simulate", 1, kMaxSimReaders);
    world_.Attach(0, std::make_shared<sim::Disk>());
    for (long i = 1; i <= n; ++i) {
        auto reader = std::make_shared<sim::Reader>();
        cards_.push_back(sim::MakeDemoCard());
        reader->InsertCard(cards_.back());
        world_.Attach(static_cast<unsigned>(i), reader);
    }
    statePath_ = args.Value("sim-state");
    logPath_ = args.Value("sim-log");
    showSecrets_ = args.Has("show-secrets");
    LoadState();
    drives_ = std::make_unique<sim::ScopedDrives>(world_);
}

Simulation::~Simulation()
{
    drives_.reset();
    if (!ownMutexDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ownMutexDir_, ignored);
    }
}

// Lines "USBn EF xxxx HEX"; a file whose size changed is ignored. Lines of
// readers this run does not simulate are kept for the save.
void Simulation::LoadState()
{
    if (statePath_.empty())
        return;
    state_ = std::make_unique<StateFile>(statePath_);
    for (const std::string &line : state_->Lines()) {
        std::istringstream fields(line);
        std::string reader, ef, fid, hex;
        fields >> reader >> ef >> fid >> hex;
        if (reader.size() < 4 || reader.compare(0, 3, "USB") != 0 || ef != "EF" || fid.size() != 4)
            throw ToolError{kExitFile, "bad line in " + statePath_ + ": " + line};
        const long number = std::atol(reader.c_str() + 3);
        const Bytes id = ParseHex(fid, statePath_);
        const Bytes contents = ParseHex(hex, statePath_);
        if (number < 1 || number > static_cast<long>(cards_.size())) {
            keptLines_.push_back(line);
            continue;
        }
        sim::Card &card = *cards_[static_cast<size_t>(number - 1)];
        const uint16_t fileId = static_cast<uint16_t>(id[0] << 8 | id[1]);
        const auto current = card.File(fileId);
        if (current && current->size() == contents.size())
            card.AddFile(fileId, contents);
    }
}

void Simulation::Finish()
{
    if (state_) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < cards_.size(); ++i) {
            for (const uint16_t fid : kDemoFiles) {
                const auto contents = cards_[i]->File(fid);
                const uint8_t id[2] = {static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)};
                if (contents)
                    lines.push_back("USB" + std::to_string(i + 1) + " EF " + HexCompact(id, 2) + " " +
                                    HexCompact(*contents));
            }
        }
        lines.insert(lines.end(), keptLines_.begin(), keptLines_.end());
        state_->Save(lines);
        state_.reset();   // the next run may go on
    }
    if (!logPath_.empty()) {
        std::string text;
        for (size_t i = 0; i < cards_.size(); ++i) {
            for (const sim::Bytes &apdu : cards_[i]->ReceivedApdus())
                text += "USB" + std::to_string(i + 1) + " " + ApduTraceText(apdu.data(), apdu.size(), showSecrets_) +
                        "\n";
        }
        AppendLocked(logPath_, text);
    }
}

} // namespace tool
