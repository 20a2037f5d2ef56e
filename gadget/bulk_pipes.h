// SPDX-License-Identifier: BSD-3-Clause
// The device's side of the two bulk endpoints, as the bulk-only transport
// uses them. The FunctionFS endpoints (ffs_device.h) and the scripted host
// of the tests and the fuzzer (scripted_pipes.h) implement it.
#ifndef TALVEN_GADGET_BULK_PIPES_H
#define TALVEN_GADGET_BULK_PIPES_H

#include <cstddef>
#include <cstdint>

namespace gadget {

class BulkPipes {
public:
    virtual ~BulkPipes() = default;
    // One transfer from the host on bulk-out, at most capacity bytes (a
    // short packet ends it early). The bytes received, or -1 when the link
    // went away or was reset meanwhile: the command is then abandoned.
    virtual long Receive(uint8_t *buffer, size_t capacity) = 0;
    // One transfer to the host on bulk-in; false as for Receive.
    virtual bool Send(const uint8_t *bytes, size_t length) = 0;
    // Stall one endpoint (cleared by the host).
    virtual void HaltIn() = 0;
    virtual void HaltOut() = 0;
    // Waits ms milliseconds; false when a reset or disconnect came first.
    virtual bool Wait(uint32_t ms) = 0;
};

}  // namespace gadget

#endif
