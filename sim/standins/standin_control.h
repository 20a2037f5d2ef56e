// SPDX-License-Identifier: BSD-3-Clause
/* Test-only exports of the stand-in support libraries ("DeviceIF.DLL" and
 * "WNASPI32.DLL"). A test reaches them with GetProcAddress on the module the
 * library loaded, after the library loaded it: they fill the simulated
 * devices behind the stand-in and read back what its entry points received.
 * All use the caller-cleans convention. */
#ifndef TALVEN_SIM_STANDINS_STANDIN_CONTROL_H
#define TALVEN_SIM_STANDINS_STANDIN_CONTROL_H

#include <stdint.h>

/* One call of an entry point, as the stand-in received it. */
typedef struct StandinCall {
    char entry[32];          /* entry point name */
    uint32_t args[4];        /* 32-bit arguments in order; for an address, the 32-bit value it held on entry */
    uint32_t blockSize;      /* bytes of block */
    uint8_t block[96];       /* STMassCommand / SRB_ExecSCSICmd bytes as handed over */
    uint32_t completedLater; /* ASPI: completed from another thread after the call returned */
} StandinCall;

/* Faults of a simulated device (SimSetFault). */
enum {
    kStandinFaultNone = 0,
    kStandinFaultInquiryFails = 1,  /* INQUIRY ends in CHECK CONDITION */
    kStandinFaultUnreachable = 2,   /* nothing reaches the device */
    kStandinFaultInquiryEmpty = 3,  /* INQUIRY delivers no data */
    kStandinFaultOpenFails = 4,     /* STMass: STMass_OpenDevice fails and leaves the handle as it was */
    kStandinFaultTunnelRefused = 5, /* a reader: every card tunnel command ends in CHECK CONDITION */
};

/* ASPI completion (SimSetCompletion). */
enum {
    kStandinAlternate = 0, /* every second request completes later (the default) */
    kStandinAtOnce = 1,    /* every request completes during submission */
    kStandinLater = 2,     /* every request completes later */
    kStandinRefuse = 3,    /* every request is refused untouched: 0xE0, SS_INVALID_SRB (as Wine's builtin) */
    kStandinNever = 4,     /* every request stays pending; SC_ABORT_SRB is accepted and changes nothing */
    kStandinLate = 5,      /* every request completes 300 ms after submission, whoever waits */
    kStandinOnAbort = 6,   /* every request stays pending until SC_ABORT_SRB, which completes it SS_ABORTED */
};

typedef void (*SimReset_t)(void);                 /* no devices, empty log, defaults */
typedef int (*SimAddDisk_t)(uint32_t position);   /* a plain disk */
typedef int (*SimAddReader_t)(uint32_t position); /* a reader holding the demo card */
typedef int (*SimSetFault_t)(uint32_t position, uint32_t fault);
/* STMass: the value of information item 1000, 1002 or 1003 of a device. */
typedef int (*SimSetInfo_t)(uint32_t position, uint32_t item, uint32_t value);
/* STMass: what STMass_SendCommand returns for a device (default 1). */
typedef int (*SimSetSendResult_t)(uint32_t position, uint32_t result);
typedef void (*SimSetCompletion_t)(uint32_t mode);
typedef uint32_t (*SimCallCount_t)(void);
typedef int (*SimGetCall_t)(uint32_t index, StandinCall *call);
typedef void (*SimClearLog_t)(void);
/* A reader: TUNNEL_FETCH delivers the response but ends with this SCSI
 * status and these sense bytes (none: senseLength 0); status 0 with no sense
 * ends the fault. */
typedef int (*SimSetFetchEnd_t)(uint32_t position, uint32_t status, const uint8_t *sense, uint32_t senseLength);
/* STMass: devices opened and not closed yet. */
typedef uint32_t (*SimOpenHandles_t)(void);

/* Device identifiers the STMass stand-in gives: this base plus the index. */
#define STANDIN_IDENTIFIER_BASE 0x5100u

#endif
