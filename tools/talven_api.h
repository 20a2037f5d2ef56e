// SPDX-License-Identifier: BSD-3-Clause
// The library's 26 exports as a table of entry points. The native program
// fills it with the linked functions; talven.exe fills it from the
// TALVEN.dll it loads at run time, and the Wine tests from a DLL whose drive
// functions they intercept. The command code sees only this table.
#ifndef TALVEN_TOOLS_TALVEN_API_H
#define TALVEN_TOOLS_TALVEN_API_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/talven.h"
#include "api/talven_exports.h"

namespace tool {

// INQUIRY texts of a reader (native build only: the DLL exports none).
struct ReaderDetails {
    std::string vendor;
    std::string product;
    std::string revision;
    std::string node;  // the device node, when the reader is a real device
    int drive = -1;    // the library's drive number, when known
};

// One vendor SCSI command as the library sent it (native build only).
struct ScsiRecord {
    const uint8_t *cdb = nullptr;
    size_t cdbLength = 0;
    bool dataIn = false;       // device to host
    uint32_t dataLength = 0;   // bytes asked for or offered
    uint32_t transferred = 0;  // bytes that moved
    const char *outcome = "";  // "done", "check condition", "not sent", ...
    int senseKey = -1;         // with a check condition, else -1
    int asc = 0;
    int ascq = 0;
    double milliseconds = 0;
};
using ScsiObserver = void (*)(const ScsiRecord &record);
// A reader delivered fewer response bytes than it announced (native build only).
using ShortAnswerWatcher = void (*)(int slot, unsigned announced, unsigned delivered, void *context);

struct TalvenApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): name is a declarator here
#define TALVEN_API_MEMBER(name, arguments) decltype(&::name) name = nullptr;
    TALVEN_EXPORTS(TALVEN_API_MEMBER)
#undef TALVEN_API_MEMBER

    // Optional: the INQUIRY texts of reader number n (1-based), in the order
    // CT_open counts readers; false when unknown. Null in the Windows build.
    bool (*Details)(int number, ReaderDetails *out) = nullptr;
    // Optional: when a device that may be a reader could not be opened for
    // lack of permission, which one and how to fix it; else empty.
    // readersFound: whether some reader did open (then only readers that did
    // not are named).
    std::string (*AccessProblem)(bool readersFound) = nullptr;
    // Optional: why the last open-mode marker of this thread could not be
    // made (a CT_open that failed so); else empty. Null in the Windows build.
    std::string (*MarkerProblem)() = nullptr;
    // Optional: from now on every SCSI command the library sends is reported
    // to the observer (null: no longer). Null in the Windows build.
    void (*WatchScsi)(ScsiObserver observer) = nullptr;
    // Optional: from now on every short answer of a reader is reported to
    // the watcher with its context (null: no longer). Null in the Windows
    // build.
    void (*WatchShortAnswers)(ShortAnswerWatcher watcher, void *context) = nullptr;
};

#if defined(_WIN32)
// Fills the table from a loaded TALVEN.dll; false (with the first missing
// name in *missing) when an export is absent.
bool ApiFromModule(void *module, TalvenApi *api, std::string *missing);
#else
// The table of the linked native library, with reader details.
TalvenApi NativeApi();
#endif

}  // namespace tool

#endif
