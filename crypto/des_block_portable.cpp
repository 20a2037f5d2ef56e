// SPDX-License-Identifier: BSD-3-Clause
// The portable block core: each of the 32 S-box output bits of a round is
// bit x of a 64-bit truth table, read by shifting the table right by the
// S-box input x, and placed where P sends it. The 32-bit build reads the
// table as two halves chosen by a mask from x's top bit, so that no 64-bit
// shift by a variable count (which the compiler would branch on) appears.
#include <cstdint>

#include "crypto/des_block_core.h"
#include "crypto/des_block_engine.h"
#include "crypto/des_round_layout.h"

namespace {

struct TruthTables {
  uint64_t t[8][4];  // S-box k + 1, output bit q
};

constexpr TruthTables MakeTruthTables() {
  TruthTables t{};
  for (unsigned k = 0; k < 8; ++k)
    for (unsigned q = 0; q < 4; ++q) t.t[k][q] = des_round_layout::TruthTable(k, q);
  return t;
}

constexpr TruthTables kTruth = MakeTruthTables();

inline uint32_t TruthBit(uint64_t t, uint32_t x) {
#if UINTPTR_MAX > 0xffffffffu
  return uint32_t(t >> x) & 1u;
#else
  const uint32_t high = 0u - (x >> 5);
  return (((uint32_t(t) & ~high) | (uint32_t(t >> 32) & high)) >> (x & 31)) & 1u;
#endif
}

template <unsigned K>
inline uint32_t Box(uint64_t v) {
  using namespace des_round_layout;
  constexpr unsigned kByte = InputByte(K);
  constexpr unsigned p0 = OutputPosition(K, 0), p1 = OutputPosition(K, 1), p2 = OutputPosition(K, 2),
                     p3 = OutputPosition(K, 3);
  static_assert(p0 < 32 && p1 < 32 && p2 < 32 && p3 < 32, "P covers every S-box output bit");
  const uint32_t x = uint32_t(v >> (8 * kByte)) & 63;
  return (TruthBit(kTruth.t[K][0], x) << p0) | (TruthBit(kTruth.t[K][1], x) << p1) |
         (TruthBit(kTruth.t[K][2], x) << p2) | (TruthBit(kTruth.t[K][3], x) << p3);
}

struct PortableRound {
  static constexpr bool kFoldSchedule = true;
  static constexpr bool kSpread = false;
  static void ExpandKey(const uint8_t *key, DesKeySchedule *schedule) { DesExpandKey(key, schedule); }
  static inline __attribute__((always_inline)) uint32_t F(uint32_t r, const uint32_t *k) {
    const uint64_t v = (uint64_t(DesRotl(r, 28) ^ k[0]) << 32) | (r ^ k[1]);
    return Box<0>(v) | Box<1>(v) | Box<2>(v) | Box<3>(v) | Box<4>(v) | Box<5>(v) | Box<6>(v) | Box<7>(v);
  }
};

using Engine = DesBlockEngine<PortableRound>;

}  // namespace

const DesBlockOps kDesBlockPortable = {Engine::Ecb, Engine::Mac};
