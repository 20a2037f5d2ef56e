// SPDX-License-Identifier: BSD-3-Clause
/*
 * The 26 exports of TALVEN.dll in one list, in the order of talven.def:
 * X(name, argument count). Every argument is 32 bits, so the stdcall
 * decoration is name@(4 * count). Tables of entry points, the tests of the
 * export table and the check of talven.h, talven.def and Talven.bas are
 * made from it; an export added or changed here and nowhere else fails
 * that check.
 */
#ifndef TALVEN_EXPORTS_H
#define TALVEN_EXPORTS_H

#define TALVEN_EXPORTS(X)                                                                                              \
  X(CT_open, 3)                                                                                                        \
  X(CT_close, 1)                                                                                                       \
  X(GetUsbOpenMode, 1)                                                                                                 \
  X(SetUsbOpenMode, 2)                                                                                                 \
  X(ICC_reset, 3)                                                                                                      \
  X(ICC_tsi_api, 5)                                                                                                    \
  X(ICC_tsi_apiT0, 5)                                                                                                  \
  X(ICC_read_file, 4)                                                                                                  \
  X(ICC_write_file, 4)                                                                                                 \
  X(ICC_present, 1)                                                                                                    \
  X(ICC_set_NAD, 2)                                                                                                    \
  X(ICC_resetVB, 3)                                                                                                    \
  X(ICC_tsi_apiVB, 5)                                                                                                  \
  X(ICC_tsi_apiT0VB, 5)                                                                                                \
  X(CHexToBin, 3)                                                                                                      \
  X(BinToCHex, 3)                                                                                                      \
  X(SingleDES, 5)                                                                                                      \
  X(TripleDES, 5)                                                                                                      \
  X(SingleMAC, 5)                                                                                                      \
  X(TripleMAC, 5)                                                                                                      \
  X(SHA1, 3)                                                                                                           \
  X(SHA1VB, 3)                                                                                                         \
  X(SingleDESVB, 5)                                                                                                    \
  X(TripleDESVB, 5)                                                                                                    \
  X(SingleMACVB, 5)                                                                                                    \
  X(TripleMACVB, 5)

#endif
