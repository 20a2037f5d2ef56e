// SPDX-License-Identifier: BSD-3-Clause
// A text log of what crossed the bulk endpoints: every CBW and CSW, every
// vendor command with the bytes it moved, faults and resets. What travels
// to and from the card stays out of it (it may hold keys): of an APDU only
// its header and length, of a fetched response only its length.
#ifndef TALVEN_GADGET_TRAFFIC_LOG_H
#define TALVEN_GADGET_TRAFFIC_LOG_H

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "gadget/bot_wire.h"

namespace gadget {

class TrafficLog {
public:
    TrafficLog() = default;
    ~TrafficLog();
    TrafficLog(const TrafficLog &) = delete;
    TrafficLog &operator=(const TrafficLog &) = delete;

    // Appends to path ("-": standard error). False when it cannot be opened.
    bool Open(const std::string &path);

    void CommandBlock(const Cbw &cbw);
    void Status(const Csw &csw);
    // A vendor command's data stage: in (to the host) or out.
    void VendorData(const uint8_t *cdb, bool in, const uint8_t *data, uint32_t length);
    void Note(const std::string &text);

private:
    void Line(const std::string &text);

    std::mutex lock_;
    std::FILE *file_ = nullptr;
    bool own_ = false;
};

std::string Hex(const uint8_t *bytes, size_t n);

}  // namespace gadget

#endif
