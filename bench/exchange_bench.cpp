// SPDX-License-Identifier: BSD-3-Clause
// CPU time of one APDU exchange (ICC_tsi_api: SEND, STATUS, FETCH) on the
// instant simulated reader, and of the same three commands given to the
// simulated reader directly: the difference is the library's own cost.
#include <benchmark/benchmark.h>

#include <cstring>

#include "api/talven.h"
#include "platform/posix/control.h"
#include "reader/tunnel_commands.h"
#include "sim/card.h"
#include "sim/native_drives.h"
#include "sim/reader.h"
#include "sim/world.h"

namespace {

const unsigned char kSelect[] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x01};
const unsigned char kRead4[] = {0x00, 0xB0, 0x00, 0x00, 0x04};

struct Machine {
    sim::World world;
    std::shared_ptr<sim::Reader> reader = std::make_shared<sim::Reader>();
    std::shared_ptr<sim::Card> card = sim::MakeDemoCard();
    Machine()
    {
        reader->InsertCard(card);
        world.Attach(0, reader);
    }
};

void ExchangeThroughLibrary(benchmark::State &state)
{
    Machine m;
    sim::ScopedDrives drives(m.world);
    const int slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    unsigned char response[256];
    int length = 0;
    if (slot < 0 || ICC_tsi_api(slot, sizeof kSelect, kSelect, &length, response) != 0x9000) {
        state.SkipWithError("no simulated reader");
        return;
    }
    long n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ICC_tsi_api(slot, sizeof kRead4, kRead4, &length, response));
        if (++n % 4096 == 0) {  // the simulator keeps what it received
            state.PauseTiming();
            m.reader->ClearLog();
            m.card->ClearReceived();
            state.ResumeTiming();
        }
    }
    CT_close(slot);
}

void SameCommandsToTheSimulator(benchmark::State &state)
{
    Machine m;
    uint8_t block[kTunnelBlockLength] = {};
    const TunnelCdb select = BuildTunnelCdb(TUNNEL_SEND, sizeof kSelect);
    std::memcpy(block, kSelect, sizeof kSelect);
    m.reader->Execute(select.Bytes, kTunnelCdbLength, 0, block, kTunnelBlockLength);
    const TunnelCdb send = BuildTunnelCdb(TUNNEL_SEND, sizeof kRead4);
    const TunnelCdb status = BuildTunnelCdb(TUNNEL_STATUS);
    const TunnelCdb fetch = BuildTunnelCdb(TUNNEL_FETCH);
    long n = 0;
    for (auto _ : state) {
        std::memset(block, 0, sizeof block);
        std::memcpy(block, kRead4, sizeof kRead4);
        m.reader->Execute(send.Bytes, kTunnelCdbLength, 0, block, kTunnelBlockLength);
        uint8_t statusBlock[kTunnelBlockLength] = {};
        m.reader->Execute(status.Bytes, kTunnelCdbLength, 1, statusBlock, kTunnelStatusLength);
        std::memset(block, 0, sizeof block);
        benchmark::DoNotOptimize(m.reader->Execute(fetch.Bytes, kTunnelCdbLength, 1, block, kTunnelBlockLength));
        if (++n % 4096 == 0) {
            state.PauseTiming();
            m.reader->ClearLog();
            m.card->ClearReceived();
            state.ResumeTiming();
        }
    }
}

BENCHMARK(ExchangeThroughLibrary);
BENCHMARK(SameCommandsToTheSimulator);

}  // namespace

BENCHMARK_MAIN();
