// Settings of the POSIX platform layer that have no Win32 counterpart: where
// drives come from, where named-mutex lock files live, which Windows version
// is reported, and how Sleep waits. A process sets them before it loads
// readers; the library itself never calls these.
#ifndef TALVEN_PLATFORM_POSIX_CONTROL_H
#define TALVEN_PLATFORM_POSIX_CONTROL_H

#include "platform/win32.h"

namespace platform {

// One SCSI command as a drive provider receives it.
struct ScsiExchange {
    const uint8_t *cdb = nullptr;
    uint8_t cdbLength = 0;
    uint8_t direction = 0;        // 1: device to host, 0: host to device
    uint8_t *data = nullptr;      // dataLength bytes, in or out
    uint32_t dataLength = 0;
    uint8_t *sense = nullptr;     // senseLength bytes of room for sense data
    uint32_t senseLength = 0;
    uint8_t scsiStatus = 0;       // out: SCSI status byte
    uint32_t transferred = 0;     // out: data bytes actually moved
    const uint8_t *request = nullptr;  // the raw request buffer as the caller passed it
    uint32_t requestSize = 0;     // input size the caller passed to the system
    uint32_t replySize = 0;       // output size the caller passed to the system
};

// Source of the physical drives ("\\.\PHYSICALDRIVEn"). There is none by
// default, so no drive opens and nothing under /dev is touched.
class DriveProvider {
public:
    virtual ~DriveProvider() = default;
    // Opens drive n; gives an id for this open, or -1 when there is no drive.
    virtual int Open(unsigned drive) = 0;
    // Carries out one command; false when the device could not be reached
    // (the device control then fails). Sense and status describe the rest.
    virtual bool Execute(int openId, ScsiExchange &exchange) = 0;
    virtual void Close(int openId) = 0;
};

// The provider must outlive every handle it opened; nullptr removes it.
void SetDriveProvider(DriveProvider *provider);

// Directory of the lock files behind named mutexes; every process that
// shares markers must use the same one. Created when missing.
void SetMutexDirectory(const char *directory);
const char *MutexDirectory();

// What GetVersionExA reports; by default the NT family (platform 2, 5.1).
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor, bool fails = false);

// Replaces the real wait of Sleep (nullptr restores it).
using SleepHook = void (*)(DWORD milliseconds);
void SetSleepHook(SleepHook hook);

} // namespace platform

#endif
