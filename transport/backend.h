// The seam between the transport core and the three ways of carrying a SCSI
// command. Each back end fills one BackEnd table; the core picks the table
// for the OsKind chosen at load and every dispatcher calls through it.
#ifndef TALVEN_TRANSPORT_BACKEND_H
#define TALVEN_TRANSPORT_BACKEND_H

#include <stdint.h>

#include "transport/device_record.h"

struct BackEnd {
    // Sets *count to 0, then makes a record for each device reached, in the
    // back end's probing order, stores it at list[*count] and increments the
    // count; stops when the count equals the capacity. The caller owns the
    // records. May block while devices are opened and asked INQUIRY.
    void (*Enumerate)(DeviceRecord **list, int capacity, int *count);

    // Carries out one command on a non-null record: cdbLength bytes of cdb,
    // dataLength bytes into (direction 1) or out of (direction 0) data, which
    // may be null. Copies the command's sense bytes into SenseData. Returns 1
    // only if the command was carried out and the sense code is then 0, else
    // 0. bytesReturned is optional and only the pass-through back end fills
    // it. Synchronous: returns when the command has completed.
    int (*Send)(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                uint8_t direction, uint32_t *bytesReturned);

    // Accepts null; otherwise gives up the device, zero-fills and frees the record.
    void (*Release)(DeviceRecord *record);
};

extern const BackEnd kPassThroughBackEnd;  // OS_NT: IOCTL_SCSI_PASS_THROUGH on physical drives
extern const BackEnd kSTMassBackEnd;       // OS_98: the mass-storage access library
extern const BackEnd kAspiBackEnd;         // OS_ME: ASPI for Win32

#endif
