// SPDX-License-Identifier: BSD-3-Clause
#include "tools/reader_session.h"

#include <cctype>

#include "reader/reader_names.h"
#include "tools/exit_codes.h"
#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include "reader/reader_system.h"
#endif

namespace tool {
namespace {

bool MarkerExists(const TalvenApi &api, const std::string &name)
{
#if defined(_WIN32)
    (void)api;
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    if (h == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;  // exists, made by another user
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(h);
    return existed;
#else
    bool failed = false;
    const bool exists = ReaderMarkerExists(name.c_str(), &failed);
    if (failed) {
        const std::string problem = api.MarkerProblem != nullptr ? api.MarkerProblem() : std::string();
        throw ToolError{kExitMarker, problem.empty() ? "the open-mode marker cannot be made" : problem};
    }
    return exists;
#endif
}

std::string Upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

ReaderName ReaderNameFor(int number)
{
    ReaderName r;
    r.number = number;
    r.display = kReaderNamePrefix + std::to_string(number);
    r.libraryName = std::string(kReaderNamePrefix) + ReaderNameCharacter(number);
    return r;
}

ReaderName ParseReaderName(const std::string &text)
{
    // A bare number names the reader too: 1 is USB1.
    const bool allDigits =
        !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
    const std::string u = Upper(allDigits ? kReaderNamePrefix + text : text);
    const int number = ReaderNumberOfDisplayName(u.c_str());
    if (number == 0)
        throw ToolError{kExitUnknownReader,
                        "unknown reader name '" + text + "': readers are named USB1 to USB19 (or 1 to 19)"};
    return ReaderNameFor(number);
}

// A marker that cannot be made ends the command: what it would say about
// the reader would be a guess.
void ThrowMarkerProblem(const TalvenApi &api)
{
    const std::string problem = api.MarkerProblem != nullptr ? api.MarkerProblem() : std::string();
    if (!problem.empty())
        throw ToolError{kExitMarker, problem};
}

MarkerState ProbeMarkers(const TalvenApi &api, const ReaderName &name)
{
    const std::string suffix = Upper(name.libraryName);
    if (MarkerExists(api, kPrivateMutexPrefix + suffix))
        return MarkerState::Private;
    if (MarkerExists(api, kShareMutexPrefix + suffix))
        return MarkerState::Share;
    return MarkerState::None;
}

const char *MarkerStateText(MarkerState state)
{
    switch (state) {
    case MarkerState::Share: return "shared";
    case MarkerState::Private: return "private";
    default: return "available";
    }
}

int ParseOpenMode(const std::string &text)
{
    if (text.empty() || text == "share")
        return TALVEN_OPEN_MODE_SHARE;
    if (text == "private")
        return TALVEN_OPEN_MODE_PRIVATE;
    throw ToolError{kExitUsage, "--mode takes share or private, not '" + text + "'"};
}

ReaderSession::ReaderSession(const TalvenApi &api, const ReaderName &name, int mode) : api_(api), name_(name)
{
    slot_ = api_.CT_open(name_.libraryName.c_str(), mode, 0);
    if (slot_ > 0)
        return;
    ThrowMarkerProblem(api_);
    const MarkerState held = ProbeMarkers(api_, name_);
    if (held == MarkerState::Private)
        throw ToolError{kExitReaderBusy, "reader " + name_.display + " is open in private mode in another process"};
    if (held == MarkerState::Share && mode == TALVEN_OPEN_MODE_PRIVATE)
        throw ToolError{kExitReaderBusy,
                        "reader " + name_.display +
                            " is open in share mode in another process; private mode needs it free"};
    if (api_.AccessProblem != nullptr) {
        const std::string problem = api_.AccessProblem(false);
        if (!problem.empty())
            throw ToolError{kExitNoAccess, problem};
    }
    if (name_.number == 1)
        throw ToolError{kExitNoReader, "no reader found"};
    throw ToolError{kExitNoReader,
                    "no reader " + name_.display + ": fewer than " + std::to_string(name_.number) +
                        " readers are attached"};
}

ReaderSession::~ReaderSession()
{
    if (slot_ > 0)
        api_.CT_close(slot_);
}

}  // namespace tool
