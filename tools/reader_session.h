// SPDX-License-Identifier: BSD-3-Clause
// Reader names, the open-mode markers other processes hold, and an open
// reader slot for the length of one command.
#ifndef TALVEN_TOOLS_READER_SESSION_H
#define TALVEN_TOOLS_READER_SESSION_H

#include <string>

#include "reader/reader_names.h"
#include "tools/talven_api.h"

namespace tool {

struct ReaderName {
    int number = 0;           // 1..19
    std::string display;      // USB1 .. USB19
    std::string libraryName;  // what CT_open gets: USB1 .. USB9, then USB: .. USBC
};

// USB1 to USB19, any letter case, or the number alone (1 to 19); throws
// ToolError (kExitUnknownReader).
ReaderName ParseReaderName(const std::string &text);
ReaderName ReaderNameFor(int number);

// Which marker some process holds for the reader's name. Tested as the
// library tests it: by creating the named mutex and looking whether it
// existed already. A marker that cannot be made throws ToolError
// (kExitMarker) with the library's reason.
enum class MarkerState { None, Share, Private };
MarkerState ProbeMarkers(const TalvenApi &api, const ReaderName &name);
// Throws ToolError (kExitMarker) when the last CT_open of this thread failed
// because a marker could not be made.
void ThrowMarkerProblem(const TalvenApi &api);
const char *MarkerStateText(MarkerState state);  // "available", "shared", "private"

// CT_open of one reader for a command, CT_close when it ends. When CT_open
// refuses, the markers tell which refusal it was: held in private mode
// (or, for a private open, in share mode) elsewhere, else no such reader.
class ReaderSession {
public:
    ReaderSession(const TalvenApi &api, const ReaderName &name, int mode);
    ~ReaderSession();
    ReaderSession(const ReaderSession &) = delete;
    ReaderSession &operator=(const ReaderSession &) = delete;

    int Slot() const { return slot_; }
    const ReaderName &Name() const { return name_; }

private:
    const TalvenApi &api_;
    ReaderName name_;
    int slot_ = -1;
};

// --mode share|private (default share) as a CT_open mode.
int ParseOpenMode(const std::string &text);

}  // namespace tool

#endif
