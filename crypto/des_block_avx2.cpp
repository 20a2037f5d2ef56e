// SPDX-License-Identifier: BSD-3-Clause
// The AVX2 block core. The round: each of the 32 S-box output bits of f is
// read from its 64-bit truth table, held as two 32-bit halves (S-box inputs
// 0-31 and 32-63) in the same dword lane of two vectors. Lane i of the
// vector pair j computes one bit of f: a byte shuffle of
// the round's input moves its S-box input x into the lane, vpsllvd shifts
// the half holding entry x so that the entry lands in the sign bit (the
// count is 32 or more, which gives 0, for the other half), saturating packs
// bring the 32 sign bits to the bytes of one vector and vpmovmskb collects
// them, already in P's order. Four shuffles serve the
// eight shifts: the two halves' counts differ by 32.
//
// The key schedule is one bit gather from the key (des_key_gather.h): for
// each cooked word a byte shuffle, an AND with the key bit and a compare
// make each byte all ones or zero, and vpmovmskb gathers the 32 bytes' top
// bits into the word.
//
// The tables, shuffles and masks are constants: no memory address and no
// branch depends on key or data. This file alone is built with -mavx2
// -mbmi -mbmi2; the core is used only when cpuid reports them and the
// operating system saves the AVX state.
#include "crypto/des_block_core.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "crypto/des_block_engine.h"
#include "crypto/des_key_gather.h"
#include "crypto/des_round_layout.h"

namespace {

struct LaneTables {
  alignas(32) uint32_t low[4][8];      // entries 0-31 of the truth table feeding f bit PackedBit(j, d)
  alignas(32) uint32_t high[4][8];     // entries 32-63 of the same
  alignas(32) uint8_t shuffle[4][32];  // dword lane d of pair j: its S-box's input byte to byte 0
};

// f's working-layout bit carried by dword lane d of vector j after the
// packs of Lookup (two vpackssdw, one vpacksswb, each within 128-bit lanes) and
// vpmovmskb.
constexpr unsigned PackedBit(unsigned j, unsigned d) { return 16 * (d / 4) + 4 * j + d % 4; }

constexpr LaneTables MakeLaneTables() {
  using namespace des_round_layout;
  LaneTables t{};
  for (unsigned j = 0; j < 4; ++j) {
    for (unsigned d = 0; d < 8; ++d) {
      // Shuffles work within each 128-bit lane; the round's input is
      // broadcast to both, so index 0..7 names the same byte in either.
      // Lookup reads the round's input with its halves exchanged (see there):
      // byte InputByte ^ 4.
      for (unsigned b = 0; b < 4; ++b) t.shuffle[j][4 * d + b] = 0x80;  // zero
      for (unsigned k = 0; k < 8; ++k) {
        for (unsigned o = 0; o < 4; ++o) {
          if (OutputPosition(k, o) != PackedBit(j, d)) continue;
          const uint64_t table = TruthTable(k, o);
          t.low[j][d] = uint32_t(table);
          t.high[j][d] = uint32_t(table >> 32);
          t.shuffle[j][4 * d] = uint8_t(InputByte(k) ^ 4);
        }
      }
    }
  }
  return t;
}

alignas(32) constexpr LaneTables kLanes = MakeLaneTables();

// Every f bit is fed by exactly one lane.
constexpr bool EveryBitFed() {
  for (unsigned j = 0; j < 4; ++j)
    for (unsigned d = 0; d < 8; ++d)
      if (kLanes.shuffle[j][4 * d] >= 8) return false;
  return true;
}
static_assert(EveryBitFed(), "a bit of f has no S-box output");

inline __m256i Load(const void *p) { return _mm256_load_si256(static_cast<const __m256i *>(p)); }

struct Avx2Round {
  static constexpr bool kFoldSchedule = false;

  static void ExpandKey(const uint8_t *key, DesKeySchedule *schedule) {
    uint64_t bytes;
    std::memcpy(&bytes, key, 8);
    const __m256i k = _mm256_set1_epi64x(static_cast<long long>(bytes));
#pragma GCC unroll 32
    for (int w = 0; w < 32; ++w) {
      const __m256i mask = Load(kDesKeyGather.mask[w]);
      const __m256i bits = _mm256_and_si256(_mm256_shuffle_epi8(k, Load(kDesKeyGather.shuffle[w])), mask);
      schedule->k[w] = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bits, mask)));
    }
  }

  // The round's input before the subkey: (R, rotl(R, 28)), R in the high
  // half, so that the cooked words' little-endian load (word 1 high) is
  // the subkey.
  static constexpr bool kSpread = true;
  static inline uint64_t Spread(uint32_t x) { return (uint64_t(x) << 32) | DesRotl(x, 28); }
  static inline uint32_t Unspread(uint64_t s) { return uint32_t(s >> 32); }
  static inline uint64_t RoundKey(const uint32_t *k) {
    uint64_t key;
    std::memcpy(&key, k, 8);
    return key;
  }

  // f from the round's input v = Spread(R) ^ RoundKey(k).
  static inline __attribute__((always_inline)) uint32_t Lookup(uint64_t v) {
    // 63 - x for every S-box input x: the left shift that brings entry x
    // of the high half (x >= 32) to bit 31; the low half's count is that
    // xor 32, which does the same for x < 32.
    const __m256i counts = _mm256_set1_epi64x(static_cast<long long>(~v & 0x3f3f3f3f3f3f3f3full));
    const __m256i flip = _mm256_set1_epi32(32);
    __m256i bits[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const __m256i high = _mm256_shuffle_epi8(counts, Load(kLanes.shuffle[j]));
      const __m256i low = _mm256_xor_si256(high, flip);
      bits[j] =
          _mm256_or_si256(_mm256_sllv_epi32(Load(kLanes.low[j]), low), _mm256_sllv_epi32(Load(kLanes.high[j]), high));
    }
    // Saturating packs keep each lane's sign: 32 dwords to 32 bytes.
    const __m256i bytes =
        _mm256_packs_epi16(_mm256_packs_epi32(bits[0], bits[1]), _mm256_packs_epi32(bits[2], bits[3]));
    return uint32_t(_mm256_movemask_epi8(bytes));
  }
};

using Engine = DesBlockEngine<Avx2Round>;

}  // namespace

const DesBlockOps kDesBlockAvx2 = {Engine::Ecb, Engine::Mac};
#else
const DesBlockOps kDesBlockAvx2 = {nullptr, nullptr};  // never chosen: see DesBlockCoreSupported
#endif
