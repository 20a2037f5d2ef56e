// SPDX-License-Identifier: BSD-3-Clause
// The names of the system-wide open markers: one of these prefixes, then the
// reader name as CT_open was given it, upper-cased. Every process that uses
// the library (and the command-line program probing markers) agrees on
// these exact names.
#ifndef TALVEN_READER_MARKER_NAMES_H
#define TALVEN_READER_MARKER_NAMES_H

inline constexpr char kShareMutexPrefix[] = "SHARE OPEN MUTEX STRING 2004.01.31_3F1C0686-E598-4F67-84EB-45D24A1FA502";
// No underscore after the date in this one: other processes use these exact names.
inline constexpr char kPrivateMutexPrefix[] =
    "PRIVATE OPEN MUTEX STRING 2004.01.313F1C0686-E598-4F67-84EB-45D24A1FA502";

#endif
