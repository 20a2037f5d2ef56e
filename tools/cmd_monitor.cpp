// SPDX-License-Identifier: BSD-3-Clause
// talven monitor: the readers attached, then every reader that arrives or
// leaves, time-stamped, until SIGINT or SIGTERM. On Linux the readers are
// looked at again when the kernel reports a SCSI generic or disk device
// added or removed (a uevent); without uevents (another system, no netlink,
// --simulate) every 0.5 s. Looking sends what list sends: CT_open without a
// marker for USB1, USB2, ..., so a reader in use elsewhere is not disturbed.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#if defined(__linux__)
#  include <linux/netlink.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/json.h"
#include "tools/reader_session.h"

namespace tool {
namespace {

constexpr int kPollMilliseconds = 500;
// With uevents, a look this often all the same, in case one was missed.
constexpr int kEventFallbackMilliseconds = 2000;

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

// Installs the handlers for the run, without SA_RESTART so that the wait
// returns at once; restores the old ones at the end.
class StopSignals {
public:
    StopSignals()
    {
        struct sigaction action = {};
        action.sa_handler = &Stop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct sigaction oldInt_ = {};
    struct sigaction oldTerm_ = {};
};

struct Seen {
    ReaderName name;
    std::string identity;  // how a reader is known from one look to the next
    ReaderDetails details;
    bool hasDetails = false;
};

std::string Trimmed(const std::string &s)
{
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::vector<Seen> Look(const TalvenApi &api)
{
    std::vector<Seen> seen;
    for (int n = 1; n <= kReaderMaxNumber; ++n) {
        const ReaderName name = ReaderNameFor(n);
        const int slot = api.CT_open(name.libraryName.c_str(), 0, 0);
        if (slot > 0)
            api.CT_close(slot);
        else if (ProbeMarkers(api, name) != MarkerState::Private)
            break;
        Seen s;
        s.name = name;
        if (api.Details != nullptr)
            s.hasDetails = api.Details(n, &s.details);
        // The node names a real reader for as long as it is attached; a
        // simulated one has none, and its drive stands in (the number alone
        // where the library tells neither: talven.exe).
        s.identity = !s.hasDetails    ? name.display
            : !s.details.node.empty() ? s.details.node
            : s.details.drive >= 0    ? "drive " + std::to_string(s.details.drive)
                                      : name.display;
        s.identity += " " + s.details.vendor + s.details.product + s.details.revision;
        seen.push_back(s);
    }
    return seen;
}

std::string Now()
{
    struct timeval tv = {};
    gettimeofday(&tv, nullptr);
    struct tm utc = {};
    gmtime_r(&tv.tv_sec, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char millis[24];
    std::snprintf(millis, sizeof millis, ".%03ldZ", static_cast<long>(tv.tv_usec / 1000));
    return std::string(text) + millis;
}

void Report(Context &c, const char *event, const Seen &s)
{
    const std::string texts = s.hasDetails
        ? Trimmed(s.details.vendor) + " " + Trimmed(s.details.product) + " " + Trimmed(s.details.revision)
        : std::string();
    if (c.json) {
        JsonObject o;
        o.Add("time", Now()).Add("event", event).Add("reader", s.name.display);
        if (s.hasDetails) {
            o.Add("vendor", Trimmed(s.details.vendor)).Add("product", Trimmed(s.details.product));
            o.Add("revision", Trimmed(s.details.revision));
            if (!s.details.node.empty())
                o.Add("node", s.details.node);
        }
        c.out << o.Text() << "\n";
    } else {
        c.out << Now() << "  " << event << "  " << s.name.display
              << (s.hasDetails && !s.details.node.empty() ? "  " + s.details.node : "")
              << (texts.empty() ? "" : "  " + texts) << "\n";
    }
    c.out.flush();
}

bool Contains(const std::vector<Seen> &list, const Seen &s)
{
    for (const Seen &x : list) {
        if (x.identity == s.identity)
            return true;
    }
    return false;
}

// The kernel's uevents, or -1 where there are none to be had.
int OpenDeviceEvents()
{
#if defined(__linux__)
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return -1;
    struct sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own events
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    return -1;
#endif
}

// Reads what is waiting; true when any of it is a SCSI generic, SCSI disk
// or USB device coming or going.
bool DrainEvents(int fd)
{
    bool relevant = false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
        if (n <= 0)
            return relevant;
        buffer[n] = '\0';
        // "ACTION@DEVPATH\0KEY=VALUE\0...": the fields are NUL-separated.
        for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(buffer + at)) + 1) {
            const char *field = buffer + at;
            if (std::strcmp(field, "SUBSYSTEM=scsi_generic") == 0 || std::strcmp(field, "SUBSYSTEM=scsi") == 0 ||
                std::strcmp(field, "SUBSYSTEM=usb") == 0)
                relevant = true;
        }
    }
}

}  // namespace

int RunMonitor(Context &c)
{
    if (!c.args.positional.empty())
        throw ToolError{kExitUsage, "talven monitor takes no arguments"};
    g_stop = 0;
    const StopSignals signals;
    const int events = c.args.Has("simulate") ? -1 : OpenDeviceEvents();
    std::vector<Seen> known = Look(c.api);
    for (const Seen &s : known)
        Report(c, "present", s);
    while (g_stop == 0) {
        bool look = true;
        if (events >= 0) {
            struct pollfd wait = {events, POLLIN, 0};
            const int ready = poll(&wait, 1, kEventFallbackMilliseconds);
            look = ready == 0 || (ready > 0 && DrainEvents(events));
        } else {
            poll(nullptr, 0, kPollMilliseconds);
        }
        if (g_stop != 0 || !look)
            continue;
        const std::vector<Seen> now = Look(c.api);
        for (const Seen &s : known) {
            if (!Contains(now, s))
                Report(c, "left", s);
        }
        for (const Seen &s : now) {
            if (!Contains(known, s))
                Report(c, "arrived", s);
        }
        known = now;
    }
    if (events >= 0)
        close(events);
    return kExitOk;
}

}  // namespace tool
