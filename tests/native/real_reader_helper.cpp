// SPDX-License-Identifier: BSD-3-Clause
// Helper of the guest tests on a real reader, through the library's default
// drives (it links no simulator):
//   real_reader_helper hold MODE          opens USB1 in MODE (1 share, 2 private),
//                                         prints the slot, keeps it until stdin closes
//   real_reader_helper replug-loop N FILE exchanges APDUs until N are done, writing the
//                                         count to FILE; when one fails, says how long it
//                                         took, then opens the reader again (up to 60 s)
//                                         and makes one more exchange
//   real_reader_helper storm-loop N       prints "ready", then exchanges N APDUs while
//                                         signals arrive (SIGUSR1 with SA_RESTART, SIGUSR2
//                                         without, stop and continue), and prints how many
//                                         failed and how many signals came
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "api/talven.h"

namespace {

using Clock = std::chrono::steady_clock;

long Millis(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The count goes to a temporary file renamed over FILE, so a reader sees
// either the previous count or the new one, never a file just truncated.
void WriteProgress(const char *progress, long done)
{
    char temporary[4096];
    if (std::snprintf(temporary, sizeof temporary, "%s.new", progress) >= static_cast<int>(sizeof temporary))
        return;
    FILE *f = std::fopen(temporary, "w");
    if (f == nullptr)
        return;
    const bool written = std::fprintf(f, "%ld\n", done) > 0;
    if (std::fclose(f) == 0 && written)
        std::rename(temporary, progress);
}

int Exchange(int slot)
{
    static const unsigned char select[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01};
    unsigned char response[256];
    int length = 0;
    return ICC_tsi_api(slot, sizeof select, select, &length, response);
}

int Hold(int mode)
{
    const int slot = CT_open("USB1", mode, 0);
    std::printf("%d\n", slot);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (slot > 0)
        CT_close(slot);
    return 0;
}

int ReplugLoop(long count, const char *progress)
{
    int slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    if (slot < 0) {
        std::printf("no reader at the start\n");
        return 1;
    }
    long done = 0;
    for (; done < count; ++done) {
        const Clock::time_point start = Clock::now();
        const int sw = Exchange(slot);
        if (sw != 0x9000) {
            std::printf("exchange %ld failed with %04X after %ld ms\n", done + 1, static_cast<unsigned>(sw),
                        Millis(start));
            break;
        }
        WriteProgress(progress, done + 1);
    }
    if (done == count) {
        std::printf("all %ld exchanges succeeded: the reader was never unplugged\n", count);
        CT_close(slot);
        return 1;
    }
    CT_close(slot);
    const Clock::time_point start = Clock::now();
    while ((slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0)) < 0) {
        if (Millis(start) > 60000) {
            std::printf("reader not found again within 60 s\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::printf("reopened after %ld ms\n", Millis(start));
    const int sw = Exchange(slot);
    std::printf("exchange after the replug: %04X\n", static_cast<unsigned>(sw));
    CT_close(slot);
    return sw == 0x9000 ? 0 : 1;
}

std::atomic<long> g_signals{0};

void CountSignal(int) { g_signals.fetch_add(1, std::memory_order_relaxed); }

int StormLoop(long count)
{
    struct sigaction restarting {};
    restarting.sa_handler = CountSignal;
    restarting.sa_flags = SA_RESTART;
    sigemptyset(&restarting.sa_mask);
    struct sigaction interrupting = restarting;
    interrupting.sa_flags = 0;
    if (sigaction(SIGUSR1, &restarting, nullptr) != 0 || sigaction(SIGUSR2, &interrupting, nullptr) != 0)
        return 1;
    const int slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    if (slot < 0) {
        std::printf("no reader\n");
        return 1;
    }
    std::printf("ready\n");
    long failed = 0;
    for (long done = 0; done < count; ++done) {
        if (Exchange(slot) != 0x9000)
            ++failed;
    }
    CT_close(slot);
    std::printf("exchanges %ld failed %ld signals %ld\n", count, failed, g_signals.load());
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Read by the test while this runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0)
        return Hold(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "replug-loop") == 0)
        return ReplugLoop(std::atol(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "storm-loop") == 0)
        return StormLoop(std::atol(argv[2]));
    std::fprintf(stderr, "usage: real_reader_helper hold MODE | replug-loop N PROGRESS_FILE | storm-loop N\n");
    return 2;
}
