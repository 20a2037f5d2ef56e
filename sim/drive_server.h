// SPDX-License-Identifier: BSD-3-Clause
// Serves a World's devices as physical drives to a pass-through layer: the
// native platform, or the import-table hooks of the Windows test harness.
#ifndef TALVEN_SIM_DRIVE_SERVER_H
#define TALVEN_SIM_DRIVE_SERVER_H

#include <map>
#include <mutex>

#include "platform/drive_provider.h"
#include "sim/world.h"

namespace sim {

class DriveServer final : public platform::DriveProvider {
public:
    explicit DriveServer(World &world) : world_(world) {}
    int Open(unsigned drive) override;
    bool Execute(int openId, platform::ScsiExchange &exchange) override;
    void Close(int openId) override;
    bool Fingerprint(uint64_t *value) override
    {
        *value = world_.Generation();
        return true;
    }

    int OpenCount() const;   // opens not yet closed
    int TotalOpens() const;  // every open so far

private:
    bool Attached(const Device &device) const;

    World &world_;
    mutable std::mutex lock_;
    std::map<int, std::shared_ptr<Device>> open_;
    int next_ = 1;
    int total_ = 0;
};

}  // namespace sim

#endif
