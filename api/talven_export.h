// SPDX-License-Identifier: BSD-3-Clause
// Definition side of the exports: C linkage and, on 32-bit x86, a stack
// realigned on entry. Visual Basic and older C callers hand over a stack that
// is only 4-byte aligned, while our SSE and SHA code spills to 16-byte slots.
#ifndef TALVEN_EXPORT_H
#define TALVEN_EXPORT_H

#include "api/talven.h"

#if defined(__i386__)
#  define TALVEN_EXPORT extern "C" __attribute__((force_align_arg_pointer))
#else
#  define TALVEN_EXPORT extern "C"
#endif

#endif
