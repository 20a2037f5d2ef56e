// SPDX-License-Identifier: BSD-3-Clause
// Bit-sliced DES with AVX-512: the engine of the other forms, built with
// -mavx512f -mavx512vl -mavx512bw -mavx512dq, so that the compiler merges
// the gates of the S-box circuits into three-input vpternlog operations and
// keeps more slices in its 32 vector registers, and the key words are
// broadcast from 64-bit words as they are used. Up to 64 blocks take one
// pass in 128-bit vectors of which one lane is used, the slices made by
// byte shuffles and vpmovb2m (MaskIo below); more take 128, 256 or 512
// blocks per pass in 128-, 256- or 512-bit vectors, the narrowest that
// holds the job. DesEcbRun calls it only when cpuid reports AVX-512 F, VL,
// BW and DQ and the operating system saves the opmask and ZMM state.
#include "crypto/des_bitslice_engine.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "crypto/des_avx512_byte_gather.h"

typedef uint64_t DesAvx512Word128 __attribute__((vector_size(16)));
typedef uint64_t DesAvx512Word256 __attribute__((vector_size(32)));
typedef uint64_t DesAvx512Word512 __attribute__((vector_size(64)));

namespace {

// 64 blocks into lane 0 of the 64 slices and back. The 512 bytes of the
// blocks are eight vectors; a byte shuffle and an 8 x 8 transposition of
// 16-bit words (the unpack network) gather byte k of every block into
// vector k, and vpmovb2m takes bit 7 of its 64 bytes as one slice, seven
// times more after doubling the bytes. Standard bit i of a block goes to
// slice SlotOf(i), as in the transposition of the other forms; the order of
// the blocks within a slice is the network's, and Store undoes it.
struct MaskIo {
  using W = DesAvx512Word128;
  static constexpr size_t kBlocks = 64;

  static void Load(const uint8_t *in, size_t count, const uint8_t *last, W (&s)[64]) {
    alignas(64) uint8_t rows[512];
    WipeOnExit<uint8_t[512]> wipeRows(rows);
    if (count < kBlocks) std::memset(rows, 0, sizeof rows);
    const size_t whole = last ? count - 1 : count;
    std::memcpy(rows, in, 8 * whole);
    if (last) std::memcpy(rows + 8 * whole, last, 8);
    __m512i r[8];
    for (int g = 0; g < 8; ++g) r[g] = DesPairBytes(_mm512_load_si512(rows + 64 * g));
    DesTransposeWords(r);
    // r[k] holds byte k of every block; its bit 7 - m is standard bit
    // 8k + m, of slice 8 (7 - k) + m.
    for (int k = 0; k < 8; ++k) {
      __m512i x = r[k];
      for (int m = 0; m < 8; ++m) {
        s[8 * (7 - k) + m] = W{_cvtmask64_u64(_mm512_movepi8_mask(x)), 0};
        x = _mm512_add_epi8(x, x);
      }
    }
    SecureWipe(r, sizeof r);
  }

  static void Store(const W (&s)[64], uint8_t *out, size_t count) {
    __m512i r[8];
    for (int k = 0; k < 8; ++k) {
      __m512i x = _mm512_setzero_si512();
      for (int m = 0; m < 8; ++m) {
        const __m512i bits = _mm512_movm_epi8(_cvtu64_mask64(s[des_bitslice::kTables.storeFrom[8 * (7 - k) + m]][0]));
        x = _mm512_ternarylogic_epi64(x, bits, _mm512_set1_epi8(char(0x80 >> m)), 0xF8);  // x | (bits & bit)
      }
      r[k] = x;
    }
    DesTransposeWords(r);
    alignas(64) uint8_t rows[512];
    WipeOnExit<uint8_t[512]> wipeRows(rows);
    for (int g = 0; g < 8; ++g) _mm512_store_si512(rows + 64 * g, DesUnpairBytes(r[g]));
    SecureWipe(r, sizeof r);
    std::memcpy(out, rows, 8 * count);
  }
};

}  // namespace

void DesEcbBitsliceAvx512(const DesEcbJob &job) {
  if (job.count <= 64)
    des_bitslice::Engine<DesAvx512Word128, uint64_t, MaskIo>::Run(job);
  else if (job.count <= 128)
    des_bitslice::Engine<DesAvx512Word128, uint64_t>::Run(job);
  else if (job.count <= 256)
    des_bitslice::Engine<DesAvx512Word256, uint64_t>::Run(job);
  else
    des_bitslice::Engine<DesAvx512Word512, uint64_t>::Run(job);
}
#else
void DesEcbBitsliceAvx512(const DesEcbJob &job) { DesEcbBitslice64(job); }
#endif
