// SPDX-License-Identifier: BSD-3-Clause
// talven-gadget: the card reader as a USB mass-storage device on Linux's
// gadget framework (FunctionFS). Runs only where a UDC exists (the test
// guest's dummy_hcd); see gadget/gadget-up.sh for the configfs side.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gadget/bulk_only.h"
#include "gadget/faults.h"
#include "gadget/ffs_device.h"
#include "gadget/reader_disk.h"
#include "gadget/traffic_log.h"
#include "sim/card.h"
#include "sim/card_state.h"
#include "sim/reader.h"

namespace {

const char kUsage[] = "usage: talven-gadget --ffs DIR [options]\n"
                      "  --ffs DIR          the mounted FunctionFS instance of the reader's function\n"
                      "  --ready FILE       created once the descriptors are written and the endpoints open\n"
                      "  --card-state FILE  keep the card's files in FILE (loaded at start, saved at exit,\n"
                      "                     locked meanwhile; the format and lock of talven --sim-state)\n"
                      "  --log FILE         append every CBW, CSW, vendor command, fault and reset ('-': stderr)\n"
                      "  --udc NAME         the UDC the gadget is bound to, and\n"
                      "  --gadget DIR       its configfs directory (both for the disconnect fault)\n"
                      "  --fault FAULT      KIND[=MS]:PREFIX[:N], repeatable: on the N-th command (default 1)\n"
                      "                     whose CDB starts with the hex bytes PREFIX (or 'any'):\n"
                      "                     stall      the data stage stalls, the command fails (sense 5/4B/00)\n"
                      "                     phase      the CSW reports a phase error\n"
                      "                     slow=MS    the answer comes MS ms late (default 3000)\n"
                      "                     disconnect=MS  after the CSW the device leaves the bus for MS ms (500)\n"
                      "                     corrupt    the last data-in byte is flipped (a broken answer)\n";

struct Options {
    std::string ffs, ready, state, log, udc, gadget;
    gadget::Faults faults;
};

bool Parse(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "talven-gadget: %s needs a value\n%s", arg.c_str(), kUsage);
            return false;
        }
        const std::string value = argv[++i];
        std::string error;
        if (arg == "--ffs") {
            o->ffs = value;
        } else if (arg == "--ready") {
            o->ready = value;
        } else if (arg == "--card-state") {
            o->state = value;
        } else if (arg == "--log") {
            o->log = value;
        } else if (arg == "--udc") {
            o->udc = value;
        } else if (arg == "--gadget") {
            o->gadget = value;
        } else if (arg == "--fault") {
            if (!o->faults.Add(value, &error)) {
                std::fprintf(stderr, "talven-gadget: %s\n", error.c_str());
                return false;
            }
        } else {
            std::fprintf(stderr, "talven-gadget: unknown option %s\n%s", arg.c_str(), kUsage);
            return false;
        }
    }
    if (o->ffs.empty()) {
        std::fputs(kUsage, stderr);
        return false;
    }
    return true;
}

// The process number, for the script that waits for the gadget.
bool WriteReadyFile(const std::string &path, std::string *error)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    bool ok = f != nullptr && std::fprintf(f, "%d\n", static_cast<int>(getpid())) > 0;
    if (f != nullptr && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        *error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!Parse(argc, argv, &options))
        return 2;

    // SIGTERM and SIGINT are taken by sigwait below; SIGUSR1 only by the bulk thread.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

    const std::vector<std::shared_ptr<sim::Card>> cards = {sim::MakeDemoCard()};
    std::string error;
    // Held locked until the gadget stops: a talven run on the same file waits.
    sim::CardStateFile state;
    if (!options.state.empty()) {
        if (!state.Open(options.state, &error)) {
            std::fprintf(stderr, "talven-gadget: %s\n", error.c_str());
            return 3;
        }
        state.Apply(cards);
    }
    auto reader = std::make_shared<sim::Reader>();
    reader->InsertCard(cards[0]);
    gadget::ReaderDisk disk(reader);
    gadget::TrafficLog log;
    if (!options.log.empty() && !log.Open(options.log)) {
        std::fprintf(stderr, "talven-gadget: cannot open %s\n", options.log.c_str());
        return 3;
    }
    gadget::FfsPipes pipes;
    gadget::BulkOnly bot(pipes, disk, &options.faults, &log);
    gadget::FfsDevice device(options.ffs, options.udc, options.gadget, bot, pipes, &log);
    if (!device.Open(&error) || !device.Start(&error)) {
        std::fprintf(stderr, "talven-gadget: %s\n", error.c_str());
        return 4;
    }
    if (!options.ready.empty() && !WriteReadyFile(options.ready, &error)) {
        std::fprintf(stderr, "talven-gadget: %s\n", error.c_str());
        return 3;
    }
    log.Note("READY");

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    int signal = 0;
    sigwait(&stop, &signal);
    log.Note("STOP");
    if (!options.state.empty() && !state.Save(cards, &error)) {
        std::fprintf(stderr, "talven-gadget: %s\n", error.c_str());
        state.Close();
        _exit(3);
    }
    state.Close();
    // The device threads are blocked in the kernel: leave without joining them.
    _exit(0);
}
