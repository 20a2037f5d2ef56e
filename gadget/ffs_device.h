// SPDX-License-Identifier: BSD-3-Clause
// The reader on Linux's USB gadget framework, through one FunctionFS
// function: writes the descriptors and strings to ep0, opens the two bulk
// endpoints, then serves ep0's events on one thread and bulk-only transport
// on another. A host's reset or a disconnect abandons the command under way:
// the bulk thread is interrupted (SIGUSR1) so that a queued transfer is
// dequeued and no stale data or CSW reaches the host afterwards.
#ifndef TALVEN_GADGET_FFS_DEVICE_H
#define TALVEN_GADGET_FFS_DEVICE_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "gadget/bulk_only.h"
#include "gadget/bulk_pipes.h"
#include "gadget/traffic_log.h"

namespace gadget {

// The two bulk endpoint files.
class FfsPipes final : public BulkPipes {
public:
    long Receive(uint8_t *buffer, size_t capacity) override;
    bool Send(const uint8_t *bytes, size_t length) override;
    void HaltIn() override;
    void HaltOut() override;
    bool Wait(uint32_t ms) override;

    int inFd = -1;
    int outFd = -1;
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<uint32_t> generation{0};  // bumped by every reset and disconnect
    std::atomic<uint32_t> armed{0};       // the generation the bulk thread serves

    bool Current() const { return armed.load() == generation.load(); }
    void Bump();
};

class FfsDevice {
public:
    // directory: the FunctionFS mount; udc and gadgetDirectory (configfs)
    // for the disconnect fault.
    FfsDevice(std::string directory, std::string udc, std::string gadgetDirectory, BulkOnly &bot, FfsPipes &pipes,
              TrafficLog *log)
        : directory_(std::move(directory)), udc_(std::move(udc)), gadgetDirectory_(std::move(gadgetDirectory)),
          bot_(bot), pipes_(pipes), log_(log)
    {}
    ~FfsDevice();
    FfsDevice(const FfsDevice &) = delete;
    FfsDevice &operator=(const FfsDevice &) = delete;

    // Descriptors, strings, endpoints; false with *error when any fails.
    bool Open(std::string *error);
    // Starts the two threads; they run until the process ends.
    bool Start(std::string *error);

private:
    static void *Ep0Main(void *self);
    static void *BulkMain(void *self);
    void Ep0Loop();
    void BulkLoop();
    void Setup(const SetupPacket &setup);
    void InterruptBulk(bool untilServing);
    void LeaveBus(uint32_t ms);
    void Note(const std::string &text);

    std::string directory_;
    std::string udc_;
    std::string gadgetDirectory_;
    BulkOnly &bot_;
    FfsPipes &pipes_;
    TrafficLog *log_;
    int ep0_ = -1;
    bool enabled_ = false;  // under pipes_.lock
    pthread_t ep0Thread_{};
    pthread_t bulkThread_{};
};

}  // namespace gadget

#endif
