// SPDX-License-Identifier: BSD-3-Clause
// crypto/des_bytes_avx512.cpp over the AVX2 form of its AVX-512 intrinsics, under
// another name, for the constant-time check under memcheck.
#include "tests/crypto/avx512_emulated/avx512_emulation.h"
#define DesEcbBytesAvx512 DesEcbBytesAvx512Emulated
#include "crypto/des_bytes_avx512.cpp"
