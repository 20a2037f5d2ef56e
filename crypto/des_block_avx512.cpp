// SPDX-License-Identifier: BSD-3-Clause
// The AVX-512 block core. The round: each of the 32 S-box output bits of f
// is read from its whole 64-bit truth table, held in one qword lane of
// eight 256-bit vectors: a byte shuffle or a shift moves the S-box input
// byte of the round's input into the lane's low byte, and vprolvq rotates
// the table by it. The count is taken modulo 64, so the input's two other
// bits in that byte drop out (no mask), and the round's input is held
// complemented (the complement folded into the subkeys), so the rotation by
// 63 - x brings entry x to the top of the lane. Each vector's tables are
// stored rotated so that the entry lands instead in the sign bit of the
// byte its vector stands for; three levels of vpternlogq bitwise selects
// merge the eight into one vector and vpmovmskb collects the 32 signs,
// already in P's order. Against the AVX2 core the chain of a round loses
// the mask, the move to a vector before the broadcast (vpbroadcastq reads
// the general register), and the xor and OR that combine table halves.
//
// The key schedule is the gather of des_key_gather.h, vptestmb making each
// cooked word's 32 bits at once; a lone block makes each round's subkey
// that way beside the rounds.
//
// Only 256-bit vectors: on the processors measured, any 512-bit
// instruction lowers the core's clock for a while after it (every
// instruction about a third slower), which costs more than the wider
// vectors save; the mask registers' way back to a general register
// (vpmovw2m, kmovd) is also slower than vpmovmskb.
//
// The tables, shuffles and masks are constants: no memory address and no
// branch depends on key or data. This file alone is built with AVX-512 F,
// VL, BW and DQ (and AVX2, BMI1, BMI2); the core is used only when cpuid reports
// them and the operating system saves the opmask and ZMM state.
#include "crypto/des_block_core.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "crypto/des_block_engine.h"
#include "crypto/des_key_gather.h"
#include "crypto/des_round_layout.h"

namespace {

constexpr uint64_t Rotr64(uint64_t x, unsigned n) { return n % 64 ? (x >> n % 64) | (x << (64 - n % 64)) : x; }

struct LaneTables {
  // Vector j, qword lane i: the truth table of f bit 8i + j, rotated right
  // by 56 - 8j so that the lookup's rotation leaves entry x in bit 8j + 7,
  // the sign of byte j of the lane.
  alignas(32) uint64_t table[8][4];
  // The same lane's S-box input byte of the round's input to byte 0, by a
  // byte shuffle (even j) or a right shift by the count here (odd j), so
  // that the moves share the shuffle port and the shift ports.
  alignas(32) uint8_t shuffle[8][32];
  alignas(32) uint64_t shift[8][4];
};

constexpr LaneTables MakeLaneTables() {
  using namespace des_round_layout;
  LaneTables t{};
  for (unsigned j = 0; j < 8; ++j) {
    for (unsigned i = 0; i < 4; ++i) {
      for (unsigned b = 0; b < 8; ++b) t.shuffle[j][8 * i + b] = 0x80;  // zero
      for (unsigned k = 0; k < 8; ++k) {
        for (unsigned o = 0; o < 4; ++o) {
          if (OutputPosition(k, o) != 8 * i + j) continue;
          t.table[j][i] = Rotr64(TruthTable(k, o), 56 - 8 * j);
          // The input is broadcast to both 128-bit lanes, so index 0..7
          // names the same byte in each; it holds the halves exchanged
          // (see Spread): byte InputByte ^ 4.
          t.shuffle[j][8 * i] = uint8_t(InputByte(k) ^ 4);
          t.shift[j][i] = 8 * (InputByte(k) ^ 4);
        }
      }
    }
  }
  return t;
}

alignas(64) constexpr LaneTables kLanes = MakeLaneTables();

// Every f bit is fed by exactly one lane.
constexpr bool EveryBitFed() {
  for (unsigned j = 0; j < 8; ++j)
    for (unsigned i = 0; i < 4; ++i)
      if (kLanes.shuffle[j][8 * i] >= 8) return false;
  return true;
}
static_assert(EveryBitFed(), "a bit of f has no S-box output");

inline __m256i Load256(const void *p) { return _mm256_load_si256(static_cast<const __m256i *>(p)); }

// Bitwise mask ? a : b, a the operand the instruction overwrites (not the
// mask, which would need a copy first).
constexpr int SelectTruthTable() {
  int table = 0;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        if (c ? a : b) table |= 1 << (4 * a + 2 * b + c);
  return table;
}
inline __m256i Select(__m256i mask, __m256i a, __m256i b) {
  return _mm256_ternarylogic_epi64(a, b, mask, SelectTruthTable());
}

// Cooked word w of the key's schedule: its key bits tested in place, or
// with Complement set their complement.
template <bool Complement>
inline uint32_t GatherWord(__m256i key, unsigned w) {
  const __m256i bytes = _mm256_shuffle_epi8(key, Load256(kDesKeyGather.shuffle[w]));
  const __m256i mask = Load256(kDesKeyGather.mask[w]);
  return _cvtmask32_u32(Complement ? _mm256_testn_epi8_mask(bytes, mask) : _mm256_test_epi8_mask(bytes, mask));
}

struct Avx512Round {
  static constexpr bool kFoldSchedule = true;

  static inline __m256i LoadKey(const uint8_t *key) {
    uint64_t bytes;
    std::memcpy(&bytes, key, 8);
    return _mm256_set1_epi64x(static_cast<long long>(bytes));
  }

  static void ExpandKey(const uint8_t *key, DesKeySchedule *schedule) {
    const __m256i k = LoadKey(key);
#pragma GCC unroll 32
    for (unsigned w = 0; w < 32; ++w) schedule->k[w] = GatherWord<false>(k, w);
  }

  // The round's input before the subkey: (R, rotl(R, 28)), R in the high
  // half, so that the cooked words' little-endian load (word 1 high) is
  // the subkey; held complemented through the subkey.
  static constexpr bool kSpread = true;
  static inline uint64_t Spread(uint32_t x) { return (uint64_t(x) << 32) | DesRotl(x, 28); }
  static inline uint32_t Unspread(uint64_t s) { return uint32_t(s >> 32); }
  static inline uint64_t RoundKey(const uint32_t *k) {
    uint64_t key;
#if defined(__x86_64__)
    // Loaded from the schedule as the round needs it and complemented
    // there, beside the chain: left to itself the compiler keeps the
    // sixteen subkeys in mask registers (moved back one by one) and moves
    // the complement onto the round's input, after the xor with f.
    __asm__("movq %1, %0\n\tnotq %0" : "=r"(key) : "m"(*reinterpret_cast<const uint64_t *>(k)));
#else
    std::memcpy(&key, k, 8);
    key = ~key;
    __asm__("" : "+r"(key));
#endif
    return key;
  }
  static inline uint64_t GatherRoundKey(__m256i key, int round) {
    const unsigned w = 2 * unsigned(round);
    return uint64_t(GatherWord<true>(key, w + 1)) << 32 | GatherWord<true>(key, w);
  }

  // f from the round's input, complemented: w = ~(Spread(R) ^ subkey).
  static inline __attribute__((always_inline)) uint32_t Lookup(uint64_t w) {
    const __m256i in = _mm256_set1_epi64x(static_cast<long long>(w));
    __m256i bits[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const __m256i count =
          j % 2 ? _mm256_srlv_epi64(in, Load256(kLanes.shift[j])) : _mm256_shuffle_epi8(in, Load256(kLanes.shuffle[j]));
      bits[j] = _mm256_rolv_epi64(Load256(kLanes.table[j]), count);
    }
    // Byte j of each lane from vector j: three rounds of bitwise selects.
    const __m256i even = _mm256_set1_epi64x(0x00ff00ff00ff00ffll), pairs = _mm256_set1_epi64x(0x0000ffff0000ffffll),
                  halves = _mm256_set1_epi64x(0x00000000ffffffffll);
    const __m256i s01 = Select(even, bits[0], bits[1]), s23 = Select(even, bits[2], bits[3]),
                  s45 = Select(even, bits[4], bits[5]), s67 = Select(even, bits[6], bits[7]);
    const __m256i all = Select(halves, Select(pairs, s01, s23), Select(pairs, s45, s67));
    return uint32_t(_mm256_movemask_epi8(all));
  }
};

using Engine = DesBlockEngine<Avx512Round>;

}  // namespace

const DesBlockOps kDesBlockAvx512 = {Engine::Ecb, Engine::Mac};
#else
const DesBlockOps kDesBlockAvx512 = {nullptr, nullptr};  // never chosen: see DesBlockCoreSupported
#endif
