// SPDX-License-Identifier: BSD-3-Clause
// How a card operation ends, through each back end: the command result the
// back end reports and the end the reader makes of it, for the simulator's
// drives (pass-through) and the two stand-in support libraries.
#include <gtest/gtest.h>

#include <functional>

#include "reader/reader_api.h"
#include "sim/card.h"
#include "tests/native/support_fixture.h"
#include "transport/aspi/aspi_backend.h"

namespace {

enum class Fault {
    None,         // everything works
    Refused,      // the reader answers CHECK CONDITION to the tunnel
    Unreachable,  // the device is still attached, but nothing reaches it
    Unplugged,    // the device is gone
    NoLibrary,    // the support library is unloaded and cannot be loaded again
    AspiRefuses,  // ASPI refuses the request untouched
    AspiNever,    // ASPI never completes the request
};

struct Case {
    int kind;
    Fault fault;
    ExchangeEnd end;
    const char *outcome;  // the command's outcome, as the reader reports it
};

const char *KindName(int kind) { return kind == OS_98 ? "98" : kind == OS_ME ? "ME" : "NT"; }

const Case kCases[] = {
    {OS_NT, Fault::None, ExchangeEnd::CardAnswered, "done"},
    {OS_NT, Fault::Refused, ExchangeEnd::DeviceRefused, "check condition"},
    {OS_NT, Fault::Unreachable, ExchangeEnd::TransportFailed, "transport error"},
    {OS_NT, Fault::Unplugged, ExchangeEnd::DeviceGone, "not sent (no device)"},

    {OS_98, Fault::None, ExchangeEnd::CardAnswered, "done"},
    {OS_98, Fault::Refused, ExchangeEnd::DeviceRefused, "check condition"},
    // The library says only "not carried out", without sense.
    {OS_98, Fault::Unreachable, ExchangeEnd::TransportFailed, "transport error"},
    {OS_98, Fault::NoLibrary, ExchangeEnd::CommandNotSent, "not sent (no support library)"},

    {OS_ME, Fault::None, ExchangeEnd::CardAnswered, "done"},
    {OS_ME, Fault::Refused, ExchangeEnd::DeviceRefused, "check condition"},
    // ASPI reports a selection time-out: nothing answers at the address.
    {OS_ME, Fault::Unreachable, ExchangeEnd::DeviceGone, "not sent (no device)"},
    {OS_ME, Fault::NoLibrary, ExchangeEnd::CommandNotSent, "not sent (no support library)"},
    {OS_ME, Fault::AspiRefuses, ExchangeEnd::CommandNotSent, "not sent (refused by the system)"},
    {OS_ME, Fault::AspiNever, ExchangeEnd::TimedOut, "timed out"},
};

class EndStates : public test::BackEndFixture {
protected:
    // A reader with the demo card at position 0, open in slot 1.
    void OpenReader(int kind)
    {
        if (kind == OS_NT) {
            Attach(OS_NT);
            reader = AddReader(0);
            reader->InsertCard(sim::MakeDemoCard());
        } else {
            AttachFresh(kind);
            Control<SimAddReader_t>("SimAddReader")(0);
            Control<SimSetCompletion_t>("SimSetCompletion")(kStandinAtOnce);
        }
        ASSERT_EQ(ReaderOpen(1, READER_MODE_SHARE).End, OpenEnd::Opened);
    }

    void Inject(int kind, Fault fault)
    {
        switch (fault) {
        case Fault::None: break;
        case Fault::Refused:
            if (kind == OS_NT)
                reader->tunnelFaults.reset = sim::TunnelFault::Refused;
            else
                Control<SimSetFault_t>("SimSetFault")(0, kStandinFaultTunnelRefused);
            break;
        case Fault::Unreachable:
            if (kind == OS_NT)
                reader->unreachable = true;
            else
                Control<SimSetFault_t>("SimSetFault")(0, kStandinFaultUnreachable);
            break;
        case Fault::Unplugged:
            reader->unreachable = true;
            world.Detach(0);
            break;
        case Fault::NoLibrary:
            (kind == OS_98 ? FreeDll_98 : FreeDll_ME)();
            SetResource(kind == OS_98 ? 101 : 103, {});
            std::remove((systemDir + (kind == OS_98 ? "/DeviceIF.DLL" : "/WNASPI32.DLL")).c_str());
            break;
        case Fault::AspiRefuses: Control<SimSetCompletion_t>("SimSetCompletion")(kStandinRefuse); break;
        case Fault::AspiNever: Control<SimSetCompletion_t>("SimSetCompletion")(kStandinNever); break;
        }
    }

    std::shared_ptr<sim::Reader> reader;
};

TEST_F(EndStates, EachOutcomeThroughEachBackEnd)
{
    const AspiWaits waits = SetAspiWaits(AspiWaits{10, 10});
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " fault " + std::to_string(static_cast<int>(c.fault)));
        OpenReader(c.kind);
        Inject(c.kind, c.fault);
        uint8_t atr[kReaderAnswerRoom];
        int length = -1;
        const ExchangeResult r = ReaderReset(1, atr, &length);
        EXPECT_EQ(r.End, c.end);
        EXPECT_STREQ(r.Command.Outcome, c.outcome);
        EXPECT_EQ(r.Command.Completed, c.end == ExchangeEnd::CardAnswered);
        if (c.end == ExchangeEnd::DeviceRefused) {
            // ILLEGAL REQUEST, invalid field in CDB
            EXPECT_EQ(r.Command.SenseKey << 16 | r.Command.Asc << 8 | r.Command.Ascq, 0x052400);
        }
        // The export folds every failure into 0xFFFF, as it always did.
        EXPECT_EQ(StatusWordOf(r), c.end == ExchangeEnd::CardAnswered ? 0x9000 : 0xFFFF);
        EXPECT_EQ(length, c.end == ExchangeEnd::CardAnswered ? 4 : 0);
        // The library comes back first: the 98 back end cannot close a record without it.
        if (c.fault == Fault::NoLibrary)
            SetResource(c.kind == OS_98 ? 101 : 103, test::StandinBytes(c.kind == OS_98 ? "DeviceIF" : "WNASPI32"));
        ReaderClose(1);
        reader.reset();
        world.Detach(0);
        (c.kind == OS_98 ? FreeDll_98 : FreeDll_ME)();
    }
    SetAspiWaits(waits);
}

}  // namespace
