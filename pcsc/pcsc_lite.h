// SPDX-License-Identifier: BSD-3-Clause
// pcsc-lite's driver headers. They carry no C++ guard, and pcscd finds the
// entry points (and exports its log) with C linkage.
#ifndef TALVEN_PCSC_PCSC_LITE_H
#define TALVEN_PCSC_PCSC_LITE_H

extern "C" {
#include <debuglog.h>
#include <ifdhandler.h>
#include <reader.h>
}

#endif
