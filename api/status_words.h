// SPDX-License-Identifier: BSD-3-Clause
// Status words the library itself hands back, in one place for the library
// and the program: success, its own failure, and the MACs' refusal.
#ifndef TALVEN_API_STATUS_WORDS_H
#define TALVEN_API_STATUS_WORDS_H

constexpr int kSwSuccess = 0x9000;        // also the DES exports' only result
constexpr int kSwTunnelFailure = 0xFFFF;  // reader, tunnel or transport failure
constexpr int kSwWrongLength = 0x6700;    // the MACs' refusal (ISO/IEC 7816-4: wrong length)

#endif
