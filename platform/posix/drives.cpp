// Physical drives ("\\.\PHYSICALDRIVEn") and IOCTL_SCSI_PASS_THROUGH on them.
// Drives come only from the installed DriveProvider.
#include <atomic>
#include <cstring>

#include "platform/posix/control.h"
#include "platform/posix/drives.h"
#include "platform/posix/handle_table.h"
#include "platform/scsi_pass_through.h"

namespace {

std::atomic<platform::DriveProvider *> g_provider{nullptr};

class DriveObject final : public platform::detail::Object {
public:
    static constexpr platform::detail::ObjectKind kKind = platform::detail::ObjectKind::Drive;
    DriveObject(platform::DriveProvider *provider, int openId) : provider_(provider), openId_(openId) {}
    ~DriveObject() override { provider_->Close(openId_); }
    DriveObject(const DriveObject &) = delete;
    DriveObject &operator=(const DriveObject &) = delete;
    platform::detail::ObjectKind Kind() const override { return kKind; }
    bool Execute(platform::ScsiExchange &x) { return provider_->Execute(openId_, x); }

private:
    platform::DriveProvider *provider_;
    int openId_;
};

constexpr char kDrivePrefix[] = "\\\\.\\PHYSICALDRIVE";

// Carries out one pass-through request held in `buffer` (header, then the
// sense and data areas at the offsets it names), as the system driver does.
BOOL PassThrough(DriveObject &drive, uint8_t *buffer, DWORD inSize, DWORD outSize, DWORD &returned)
{
    ScsiPassThrough32 header;
    if (inSize < sizeof header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(&header, buffer, sizeof header);
    const uint64_t dataEnd = uint64_t{header.DataBufferOffset} + header.DataTransferLength;
    const uint64_t senseEnd = uint64_t{header.SenseInfoOffset} + header.SenseInfoLength;
    if (header.Length != sizeof header || header.CdbLength == 0 || header.CdbLength > sizeof header.Cdb ||
        (header.DataTransferLength != 0 && (header.DataBufferOffset < sizeof header || dataEnd > inSize)) ||
        (header.SenseInfoLength != 0 && (header.SenseInfoOffset < sizeof header || senseEnd > inSize))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The driver writes back the header and, for data in, the data area:
    // both must fit the output size.
    const uint64_t outNeeded = header.DataIn == kScsiIoctlDataIn ? dataEnd : sizeof header;
    if (outSize < sizeof header || (header.DataTransferLength != 0 && outNeeded > outSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::ScsiExchange x;
    x.cdb = header.Cdb;
    x.cdbLength = header.CdbLength;
    x.direction = header.DataIn == kScsiIoctlDataIn ? 1 : 0;
    x.data = header.DataTransferLength != 0 ? buffer + header.DataBufferOffset : nullptr;
    x.dataLength = header.DataTransferLength;
    x.sense = header.SenseInfoLength != 0 ? buffer + header.SenseInfoOffset : nullptr;
    x.senseLength = header.SenseInfoLength;
    x.request = buffer;
    x.requestSize = inSize;
    x.replySize = outSize;
    if (!drive.Execute(x)) {
        SetLastError(ERROR_INVALID_PARAMETER);  // the device did not answer
        return FALSE;
    }
    header.ScsiStatus = x.scsiStatus;
    header.DataTransferLength = x.transferred < header.DataTransferLength ? x.transferred : header.DataTransferLength;
    std::memcpy(buffer, &header, sizeof header);
    returned = header.DataIn == kScsiIoctlDataIn ? header.DataBufferOffset + header.DataTransferLength
                                                 : static_cast<DWORD>(sizeof header);
    return TRUE;
}

} // namespace

namespace platform {

void SetDriveProvider(DriveProvider *provider) { g_provider.store(provider); }

namespace detail {

bool IsDrivePath(const char *path)
{
    return std::strncmp(path, kDrivePrefix, sizeof kDrivePrefix - 1) == 0;
}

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
    DriveProvider *provider = g_provider.load();
    const int openId = provider != nullptr ? provider->Open(drive) : -1;
    if (openId < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return InsertHandle(std::make_shared<DriveObject>(provider, openId));
}

} // namespace detail
} // namespace platform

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
    DWORD count = 0;
    const BOOL ok = PassThrough(*drive, static_cast<uint8_t *>(in), inSize, outSize, count);
    if (returned != nullptr)
        *returned = ok ? count : 0;
    return ok;
}
