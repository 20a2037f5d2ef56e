// SPDX-License-Identifier: BSD-3-Clause
// Bit-sliced DES in 64-bit words: 64 blocks per pass, any processor.
#include "crypto/des_bitslice_engine.h"

void DesEcbBitslice64(const DesEcbJob &job) { des_bitslice::Engine<uint64_t, uint64_t>::Run(job); }
