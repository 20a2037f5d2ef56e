// SPDX-License-Identifier: BSD-3-Clause
#include "reader/command_report.h"

namespace {

const char *OutcomeText(const CommandResult &r)
{
    switch (r.Outcome) {
    case CommandOutcome::Done: return "done";
    case CommandOutcome::CheckCondition: return "check condition";
    case CommandOutcome::DeviceStatus:
        switch (r.ScsiStatus) {
        case kScsiStatusBusy: return "status BUSY";
        case kScsiStatusReservationConflict: return "status RESERVATION CONFLICT";
        case kScsiStatusTaskSetFull: return "status TASK SET FULL";
        case kScsiStatusCheckCondition: return "check condition without sense";
        default: return "status other than GOOD";
        }
    case CommandOutcome::TransportError: return "transport error";
    case CommandOutcome::TimedOut: return "timed out";
    case CommandOutcome::NotSent: break;
    }
    switch (r.Reason) {
    case NotSentReason::BadRequest: return "not sent (bad request)";
    case NotSentReason::NoDevice: return "not sent (no device)";
    case NotSentReason::NoLibrary: return "not sent (no support library)";
    case NotSentReason::NoResources: return "not sent (no resources)";
    case NotSentReason::SystemRefused: return "not sent (refused by the system)";
    case NotSentReason::None: break;
    }
    return "not sent";
}

}  // namespace

CommandReport ReportOf(const CommandResult &command)
{
    CommandReport r;
    r.Completed = command.Outcome == CommandOutcome::Done;
    r.Outcome = OutcomeText(command);
    r.ScsiStatus = command.ScsiStatus;
    if (command.Outcome == CommandOutcome::CheckCondition) {
        r.SenseKey = command.SenseKey;
        r.Asc = command.Asc;
        r.Ascq = command.Ascq;
    }
    r.Transferred = command.BytesTransferred;
    return r;
}

ExchangeEnd EndOfCommand(const CommandResult &command)
{
    switch (command.Outcome) {
    case CommandOutcome::CheckCondition:
    case CommandOutcome::DeviceStatus: return ExchangeEnd::DeviceRefused;
    case CommandOutcome::TransportError: return ExchangeEnd::TransportFailed;
    case CommandOutcome::TimedOut: return ExchangeEnd::TimedOut;
    case CommandOutcome::NotSent:
        return command.Reason == NotSentReason::NoDevice ? ExchangeEnd::DeviceGone : ExchangeEnd::CommandNotSent;
    case CommandOutcome::Done: break;
    }
    return ExchangeEnd::CommandNotSent;
}
