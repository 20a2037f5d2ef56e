// SPDX-License-Identifier: BSD-3-Clause
// Physical drives ("\\.\PHYSICALDRIVEn") and IOCTL_SCSI_PASS_THROUGH on them.
// Drives come only from the installed DriveProvider.
#include <atomic>
#include <cstring>

#include "platform/drive_provider.h"
#include "platform/posix/control.h"
#include "platform/posix/drives.h"
#include "platform/posix/handle_table.h"
#include "platform/scsi_pass_through.h"

namespace {

std::atomic<platform::DriveProvider *> g_provider{nullptr};
// Until a process sets a provider, drives are the system's own (see
// default_drives.cpp).
std::atomic<bool> g_providerSet{false};

platform::DriveProvider *CurrentProvider()
{
    if (!g_providerSet.load())
        return platform::detail::DefaultDriveProvider();
    return g_provider.load();
}

}  // namespace

bool platform::DrivesFingerprint(uint64_t *value)
{
    DriveProvider *provider = CurrentProvider();
    return provider != nullptr && provider->Fingerprint(value);
}

namespace {

class DriveObject final : public platform::detail::Object {
public:
    static constexpr platform::detail::ObjectKind kKind = platform::detail::ObjectKind::Drive;
    DriveObject(platform::DriveProvider *provider, int openId) : provider_(provider), openId_(openId) {}
    ~DriveObject() override { provider_->Close(openId_); }
    DriveObject(const DriveObject &) = delete;
    DriveObject &operator=(const DriveObject &) = delete;
    platform::detail::ObjectKind Kind() const override { return kKind; }
    bool Execute(uint8_t *buffer, uint32_t inSize, uint32_t outSize, uint32_t *returned, uint32_t *error)
    {
        return platform::ExecutePassThrough(*provider_, openId_, buffer, inSize, outSize, returned, error);
    }

private:
    platform::DriveProvider *provider_;
    int openId_;
};

constexpr char kDrivePrefix[] = "\\\\.\\PHYSICALDRIVE";

}  // namespace

namespace platform {

void SetDriveProvider(DriveProvider *provider)
{
    g_provider.store(provider);
    g_providerSet.store(true);
}

namespace detail {

bool IsDrivePath(const char *path) { return std::strncmp(path, kDrivePrefix, sizeof kDrivePrefix - 1) == 0; }

HANDLE OpenDrive(const char *path)
{
    const char *digits = path + sizeof kDrivePrefix - 1;
    unsigned drive = 0;
    if (*digits == '\0' || std::strlen(digits) > 3) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        drive = drive * 10 + static_cast<unsigned>(*p - '0');
    }
    DriveProvider *provider = CurrentProvider();
    uint32_t error = ERROR_FILE_NOT_FOUND;
    const int openId = provider != nullptr ? provider->Open(drive, &error) : -1;
    if (openId < 0) {
        SetLastError(error != 0 ? error : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return InsertHandle(std::make_shared<DriveObject>(provider, openId));
}

}  // namespace detail
}  // namespace platform

extern "C" BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                LPDWORD returned, LPOVERLAPPED overlapped)
{
    const auto drive = platform::detail::Lookup<DriveObject>(device);
    if (!drive) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only the synchronous pass-through with one in/out buffer is offered.
    if (code != kIoctlScsiPassThrough || overlapped != nullptr || in == nullptr || in != out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint32_t count = 0;
    uint32_t error = 0;
    const bool ok = drive->Execute(static_cast<uint8_t *>(in), inSize, outSize, &count, &error);
    if (returned != nullptr)
        *returned = count;
    if (!ok)
        SetLastError(error);
    return ok ? TRUE : FALSE;
}
