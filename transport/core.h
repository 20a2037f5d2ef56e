// SPDX-License-Identifier: BSD-3-Clause
// Transport core: the transport chosen at load, and the device operations
// the reader interface uses. Internal results: 1 success, 0 failure.
#ifndef TALVEN_TRANSPORT_CORE_H
#define TALVEN_TRANSPORT_CORE_H

#include <stdint.h>

#include "platform/win32.h"
#include "transport/command_result.h"
#include "transport/device_record.h"

enum : int {
    OS_98 = 1,  // mass-storage access library
    OS_ME = 2,  // ASPI for Win32
    OS_NT = 4,  // SCSI pass-through
};

// Chosen once per process at attach; any value but OS_98 and OS_ME means OS_NT.
extern int OsKind;

struct BackEnd;
// Makes kind the OsKind and its back end (transport/backend.h) the one every
// device operation goes to; done at attach, and by tests.
const BackEnd &UseBackEnd(int kind);
// The library's own module handle, saved at every load notification.
extern HMODULE LibraryModule;

// The OsKind for a GetVersionExA answer (ok false: the call failed).
int ChooseOsKind(BOOL ok, const OSVERSIONINFOA &version);

// Load notifications: attach chooses OsKind and prepares its back end;
// detach unloads the support library unless the process is exiting.
void TransportProcessAttach(HMODULE module);
void TransportProcessDetach(bool processExiting);

// Carries out one command through the back end and says what became of it.
CommandResult OD_Execute(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                         uint8_t direction);
// OD_Execute folded to 1 (done) or 0 (anything else), as the back ends'
// INQUIRY and the identity command use it; *bytesReturned (optional) gets
// the data bytes moved.
int OD_DeviceIO(DeviceRecord *record, const uint8_t *cdb, int cdbLength, uint32_t dataLength, uint8_t *data,
                uint8_t direction, uint32_t *bytesReturned);
int OD_Inquiry(DeviceRecord *record, uint8_t *buffer, uint32_t length);
// SK * 65536 + ASC * 256 + ASCQ of the record's sense data in either format
// (transport/classify.h); -1 without record.
int OD_GetSenseCode(const DeviceRecord *record);
void OD_CloseDevice(DeviceRecord *record);
void DiskInit(DeviceRecord **list, int capacity, int *count);

// Copies VID, PID and Revision out of 36 bytes of standard INQUIRY data.
void CopyInquiryTexts(DeviceRecord *record, const uint8_t *inquiry);

constexpr uint32_t kInquiryLength = 36;

#endif
