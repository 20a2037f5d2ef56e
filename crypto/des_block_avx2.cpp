// SPDX-License-Identifier: BSD-3-Clause
// The AVX2 block core: the 32 S-box output bits of a round as 32 lanes of
// eight vectors. Lane q of vector i computes f's working-layout bit
// 4 i + q: its S-box input, moved into the lane by a byte shuffle of the
// round's input word, shifts that bit's 64-bit truth table left so that the
// wanted entry lands in the sign bit, and the sign bits come out with
// vmovmskpd, already in P's order. The tables and shuffles are constants:
// no memory address and no branch depends on key or data. This file alone
// is built with -mavx2 -mbmi -mbmi2; the core is used only when cpuid
// reports them and the operating system saves the AVX state.
#include "crypto/des_block_core.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "crypto/des_block_engine.h"
#include "crypto/des_round_layout.h"

namespace {

struct LaneTables {
  alignas(32) uint64_t table[8][4];    // the truth table feeding f bit 4 i + q
  alignas(32) uint8_t shuffle[8][32];  // lane q of vector i: its S-box's input byte to byte 0
};

constexpr LaneTables MakeLaneTables() {
  using namespace des_round_layout;
  LaneTables t{};
  for (unsigned i = 0; i < 8; ++i) {
    for (unsigned q = 0; q < 4; ++q) {
      for (unsigned b = 0; b < 8; ++b) t.shuffle[i][8 * q + b] = 0x80;  // zero
      for (unsigned k = 0; k < 8; ++k) {
        for (unsigned o = 0; o < 4; ++o) {
          if (OutputPosition(k, o) != 4 * i + q) continue;
          t.table[i][q] = TruthTable(k, o);
          t.shuffle[i][8 * q] = uint8_t(InputByte(k));
        }
      }
    }
  }
  return t;
}

alignas(32) constexpr LaneTables kLanes = MakeLaneTables();

// Every f bit is fed by exactly one lane.
constexpr bool EveryBitFed() {
  for (unsigned i = 0; i < 8; ++i)
    for (unsigned q = 0; q < 4; ++q)
      if (kLanes.shuffle[i][8 * q] >= 8) return false;
  return true;
}
static_assert(EveryBitFed(), "a bit of f has no S-box output");

typedef uint64_t KeyLanes __attribute__((vector_size(32)));

struct Avx2Round {
  static constexpr bool kFoldSchedule = false;
  using KeyLanes = ::KeyLanes;
  static void ExpandKey(const uint8_t *key, DesKeySchedule *schedule) { DesExpandKeyLanes<KeyLanes>(key, schedule); }
  static inline __attribute__((always_inline)) uint32_t F(uint32_t r, const uint32_t *k) {
    const uint64_t v = (uint64_t(DesRotl(r, 28) ^ k[0]) << 32) | (r ^ k[1]);
    // 63 - x for every S-box input x: the left shift that brings entry x
    // of a table to bit 63.
    const __m256i counts = _mm256_set1_epi64x(static_cast<long long>(~v & 0x3f3f3f3f3f3f3f3full));
    uint32_t m[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i *>(kLanes.table[i]));
      const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i *>(kLanes.shuffle[i]));
      const __m256i bits = _mm256_sllv_epi64(table, _mm256_shuffle_epi8(counts, shuffle));
      m[i] = uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(bits))) << (4 * i);
    }
    // A tree, not a chain: the round waits on its depth.
    return ((m[0] | m[1]) | (m[2] | m[3])) | ((m[4] | m[5]) | (m[6] | m[7]));
  }
};

using Engine = DesBlockEngine<Avx2Round>;

}  // namespace

const DesBlockOps kDesBlockAvx2 = {Engine::Ecb, Engine::Mac};
#else
const DesBlockOps kDesBlockAvx2 = {nullptr, nullptr};  // never chosen: see DesBlockCoreSupported
#endif
