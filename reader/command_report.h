// SPDX-License-Identifier: BSD-3-Clause
// The transport's command results in the reader's terms: the one place
// where the reader reads them, so the front ends never do.
#ifndef TALVEN_READER_COMMAND_REPORT_H
#define TALVEN_READER_COMMAND_REPORT_H

#include "reader/exchange_result.h"
#include "transport/command_result.h"

CommandReport ReportOf(const CommandResult &command);

// The end for a vendor command that did not complete.
ExchangeEnd EndOfCommand(const CommandResult &command);

// An operation that ended because of this command.
inline ExchangeResult FailedBy(const CommandResult &command)
{
    return ExchangeResult{EndOfCommand(command), 0, ReportOf(command)};
}

#endif
