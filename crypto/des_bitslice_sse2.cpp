// SPDX-License-Identifier: BSD-3-Clause
// Bit-sliced DES in SSE2 vectors: 128 blocks per pass. This file alone is
// built with -msse2 (the 32-bit build's baseline lacks it); DesEcbRun calls
// it only when cpuid reports SSE2.
#include "crypto/des_bitslice_engine.h"

#if defined(__i386__) || defined(__x86_64__)
typedef uint64_t DesSse2Word __attribute__((vector_size(16)));

void DesEcbBitsliceSse2(const DesEcbJob &job) { des_bitslice::Engine<DesSse2Word, DesSse2Word>::Run(job); }
#else
void DesEcbBitsliceSse2(const DesEcbJob &job) { DesEcbBitslice64(job); }
#endif
