// SPDX-License-Identifier: BSD-3-Clause
// The ASPI for Win32 request SRB_ExecSCSICmd, written from its published
// layout, and the entry point SendASPI32Command. Shared with the test
// stand-in that plays the ASPI layer.
#ifndef TALVEN_TRANSPORT_ASPI_SRB_EXEC_H
#define TALVEN_TRANSPORT_ASPI_SRB_EXEC_H

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"

#if defined(_WIN32)
#  define ASPI_CDECL __cdecl
#else
#  define ASPI_CDECL
#endif

constexpr uint8_t SC_EXEC_SCSI_CMD = 0x02;
constexpr uint8_t SC_ABORT_SRB = 0x03;

constexpr uint8_t SS_PENDING = 0x00;     // request in progress
constexpr uint8_t SS_COMP = 0x01;        // completed without error
constexpr uint8_t SS_ABORTED = 0x02;     // aborted on request
constexpr uint8_t SS_ABORT_FAIL = 0x03;  // the abort failed
constexpr uint8_t SS_ERR = 0x04;         // completed with an error
constexpr uint8_t SS_INVALID_CMD = 0x80;
constexpr uint8_t SS_INVALID_HA = 0x81;
constexpr uint8_t SS_NO_DEVICE = 0x82;
constexpr uint8_t SS_INVALID_SRB = 0xE0;  // refused: the request was not taken

constexpr uint8_t SRB_DIR_IN = 0x08;
constexpr uint8_t SRB_DIR_OUT = 0x10;
constexpr uint8_t SRB_EVENT_NOTIFY = 0x40;

constexpr uint8_t HASTAT_OK = 0x00;
constexpr uint8_t HASTAT_SEL_TO = 0x11;  // selection time-out

constexpr uint8_t SENSE_LEN = 14;

// Byte-packed as published: 80 bytes on 32-bit Windows. The native build
// keeps the two address fields pointer-sized.
#pragma pack(push, 1)
struct SRB_ExecSCSICmd {
    uint8_t SRB_Cmd;     // SC_EXEC_SCSI_CMD
    uint8_t SRB_Status;  // SS_ codes, written by ASPI
    uint8_t SRB_HaId;    // host adapter number
    uint8_t SRB_Flags;   // SRB_DIR_ and SRB_EVENT_NOTIFY bits
    uint32_t SRB_Hdr_Rsvd;
    uint8_t SRB_Target;  // target id
    uint8_t SRB_Lun;
    uint16_t SRB_Rsvd1;
    uint32_t SRB_BufLen;      // data bytes
    uint8_t *SRB_BufPointer;  // the data buffer
    uint8_t SRB_SenseLen;     // sense bytes wanted
    uint8_t SRB_CDBLen;
    uint8_t SRB_HaStat;    // host adapter status, written by ASPI
    uint8_t SRB_TargStat;  // SCSI status, written by ASPI
    void *SRB_PostProc;    // the event to signal on completion
    uint8_t SRB_Rsvd2[20];
    uint8_t CDBByte[16];
    uint8_t SenseArea[SENSE_LEN + 2];
};
#pragma pack(pop)

constexpr size_t kAspiAddressGrowth = sizeof(void *) - 4;  // 0 on 32-bit Windows
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Status) == 1, "SRB_Status at 1");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_HaId) == 2, "SRB_HaId at 2");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Flags) == 3, "SRB_Flags at 3");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Target) == 8, "SRB_Target at 8");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Lun) == 9, "SRB_Lun at 9");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12, "SRB_BufLen at 12");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16, "SRB_BufPointer at 16");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 20 + kAspiAddressGrowth, "SRB_SenseLen");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_CDBLen) == 21 + kAspiAddressGrowth, "SRB_CDBLen");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_HaStat) == 22 + kAspiAddressGrowth, "SRB_HaStat");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_TargStat) == 23 + kAspiAddressGrowth, "SRB_TargStat");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 24 + kAspiAddressGrowth, "SRB_PostProc");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Rsvd2) == 28 + 2 * kAspiAddressGrowth, "SRB_Rsvd2");
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 48 + 2 * kAspiAddressGrowth, "CDBByte");
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 64 + 2 * kAspiAddressGrowth, "SenseArea");
static_assert(sizeof(SRB_ExecSCSICmd) == 80 + 2 * kAspiAddressGrowth, "no gaps");
#if defined(_WIN32)
static_assert(sizeof(SRB_ExecSCSICmd) == 80, "SRB_ExecSCSICmd is 80 bytes");
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 24, "SRB_PostProc at 24");
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 48, "CDBByte at 48");
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 64, "SenseArea at 64");
#endif

// Asks ASPI to abort an earlier request that has not completed.
#pragma pack(push, 1)
struct SRB_Abort {
    uint8_t SRB_Cmd;  // SC_ABORT_SRB
    uint8_t SRB_Status;
    uint8_t SRB_HaId;
    uint8_t SRB_Flags;
    uint32_t SRB_Hdr_Rsvd;
    void *SRB_ToAbort;  // the request to abort
};
#pragma pack(pop)
static_assert(offsetof(SRB_Abort, SRB_HaId) == 2, "SRB_HaId at 2");
static_assert(offsetof(SRB_Abort, SRB_ToAbort) == 8, "SRB_ToAbort at 8");
static_assert(sizeof(SRB_Abort) == 8 + sizeof(void *), "no gaps");
#if defined(_WIN32)
static_assert(sizeof(SRB_Abort) == 12, "SRB_Abort is 12 bytes");
#endif

// Takes the address of any SRB; caller-cleans convention as published.
typedef uint32_t(ASPI_CDECL *SendASPI32Command_t)(void *srb);

#endif
