// SPDX-License-Identifier: BSD-3-Clause
#include "tools/interrupt.h"

#include <csignal>

#include "tools/exit_codes.h"

namespace tool {
namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnSignal(int signal) { g_signal = signal; }

const char *SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"; }

}  // namespace

void CatchInterrupts()
{
#if defined(_WIN32)
    // The C runtime puts the default action back before it calls the handler.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on (a write of the output, a read of a script);
    // the second signal takes the default action.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool Interrupted() { return g_signal != 0; }

void StopIfInterrupted(const std::string &what)
{
    if (g_signal != 0)
        throw ToolError{kExitInterrupted, std::string("interrupted by ") + SignalName(g_signal) + what};
}

void SetInterruptedForTest(bool interrupted) { g_signal = interrupted ? SIGINT : 0; }

}  // namespace tool
