// SPDX-License-Identifier: BSD-3-Clause
// pcscd's channels (one per Lun) and what the driver keeps for each: the
// reader slot it holds and the ATR of the last power-up.
#ifndef TALVEN_PCSC_CHANNELS_H
#define TALVEN_PCSC_CHANNELS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>

#include "pcsc/device_name.h"
#include "pcsc/lost_reader_search.h"
#include "pcsc/pcsc_lite.h"
#include "pcsc/reader_port.h"

namespace pcsc {

// What SCardGetAttrib tells of a reader beyond its INQUIRY texts, found
// when the channel opens.
struct ReaderFacts {
    char Serial[64 + 1];  // SCARD_ATTR_VENDOR_IFD_SERIAL_NO, terminated
    uint32_t ChannelId;   // SCARD_ATTR_CHANNEL_ID
};

struct Channel {
    Channel(DeviceName device, int slot, const PortIdentity &identity, const ReaderFacts &facts)
        : Device(device), Slot(slot), Identity(identity), Facts(facts)
    {}

    const DeviceName Device;
    const int Slot;
    const PortIdentity Identity;
    const ReaderFacts Facts;
    std::mutex Lock;  // guards the fields below
    uint8_t Atr[MAX_ATR_SIZE] = {};
    size_t AtrLength = 0;     // 0: powered down, no ATR
    bool Lost = false;        // the reader went away: its slot is given up until it is back
    LostReaderSearch Search;  // while Lost: when to look for it again
};

// Null when no channel is open on the Lun.
std::shared_ptr<Channel> FindChannel(DWORD lun);
// False when the Lun already has one.
bool AddChannel(DWORD lun, std::shared_ptr<Channel> channel);
// Whether a channel holds that reader already.
bool DeviceInUse(DeviceName device);
// The channel taken out of the table, or null.
std::shared_ptr<Channel> RemoveChannel(DWORD lun);

}  // namespace pcsc

#endif
