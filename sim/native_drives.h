// Serves a World's devices as the native platform's physical drives.
#ifndef TALVEN_SIM_NATIVE_DRIVES_H
#define TALVEN_SIM_NATIVE_DRIVES_H

#include <map>
#include <mutex>

#include "platform/posix/control.h"
#include "sim/world.h"

namespace sim {

class NativeDrives final : public platform::DriveProvider {
public:
    explicit NativeDrives(World &world) : world_(world) {}
    int Open(unsigned drive) override;
    bool Execute(int openId, platform::ScsiExchange &exchange) override;
    void Close(int openId) override;

    int OpenCount() const;   // opens not yet closed
    int TotalOpens() const;  // every open so far

private:
    World &world_;
    mutable std::mutex lock_;
    std::map<int, std::shared_ptr<Device>> open_;
    int next_ = 1;
    int total_ = 0;
};

// Installs NativeDrives over a world for the lifetime of this object.
class ScopedDrives {
public:
    explicit ScopedDrives(World &world) : drives_(world) { platform::SetDriveProvider(&drives_); }
    ~ScopedDrives() { platform::SetDriveProvider(nullptr); }
    ScopedDrives(const ScopedDrives &) = delete;
    ScopedDrives &operator=(const ScopedDrives &) = delete;
    NativeDrives &Drives() { return drives_; }

private:
    NativeDrives drives_;
};

} // namespace sim

#endif
