// SPDX-License-Identifier: BSD-3-Clause
// Bit-sliced DES with AVX-512: the engine of the other forms, built with
// -mavx512f -mavx512vl, so that the compiler merges the gates of the S-box
// circuits into three-input vpternlog operations and keeps more slices in
// its 32 vector registers, and the key words are broadcast from 64-bit
// words as they are used. 128, 256 or 512 blocks per pass in 128-, 256-
// or 512-bit vectors, the narrowest that holds the job. DesEcbRun calls
// it only when cpuid reports AVX-512 F, VL, BW and DQ and the operating
// system saves the opmask and ZMM state.
#include "crypto/des_bitslice_engine.h"

#if defined(__i386__) || defined(__x86_64__)
typedef uint64_t DesAvx512Word128 __attribute__((vector_size(16)));
typedef uint64_t DesAvx512Word256 __attribute__((vector_size(32)));
typedef uint64_t DesAvx512Word512 __attribute__((vector_size(64)));

void DesEcbBitsliceAvx512(const DesEcbJob &job) {
  if (job.count <= 128)
    des_bitslice::Engine<DesAvx512Word128, uint64_t>::Run(job);
  else if (job.count <= 256)
    des_bitslice::Engine<DesAvx512Word256, uint64_t>::Run(job);
  else
    des_bitslice::Engine<DesAvx512Word512, uint64_t>::Run(job);
}
#else
void DesEcbBitsliceAvx512(const DesEcbJob &job) { DesEcbBitslice64(job); }
#endif
