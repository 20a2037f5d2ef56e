// SPDX-License-Identifier: BSD-3-Clause
// Bit-sliced DES in AVX2 vectors: 256 blocks per pass. This file alone is
// built with -mavx2; DesEcbRun calls it only when cpuid reports AVX2 and
// the operating system saves the AVX state.
#include "crypto/des_bitslice_engine.h"

#if defined(__i386__) || defined(__x86_64__)
typedef uint64_t DesAvx2Word __attribute__((vector_size(32)));

void DesEcbBitsliceAvx2(const DesEcbJob &job) { des_bitslice::Engine<DesAvx2Word, DesAvx2Word>::Run(job); }
#else
void DesEcbBitsliceAvx2(const DesEcbJob &job) { DesEcbBitslice64(job); }
#endif
