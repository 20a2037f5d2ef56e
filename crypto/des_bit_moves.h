// SPDX-License-Identifier: BSD-3-Clause
// Fixed bit permutations as a short list of masked shifts, computed at
// compile time: every source bit that moves by the same distance goes in one
// step. No step depends on the value permuted, so the permutation takes the
// same time and touches the same memory for every key.
#ifndef TALVEN_CRYPTO_DES_BIT_MOVES_H
#define TALVEN_CRYPTO_DES_BIT_MOVES_H

#include <cstdint>

struct DesBitMoves {
  uint64_t mask[64];  // source bits of step i
  int shift[64];      // left by shift[i] (right when negative)
  int count;
};

// to[i] is the destination bit (0..63) of source bit i, or -1 where the
// source bit is dropped.
constexpr DesBitMoves MakeDesBitMoves(const int (&to)[64]) {
  DesBitMoves m{};
  for (int i = 0; i < 64; ++i) {
    if (to[i] < 0) continue;
    const int d = to[i] - i;
    int s = 0;
    while (s < m.count && m.shift[s] != d) ++s;
    if (s == m.count) {
      m.shift[s] = d;
      m.mask[s] = 0;
      ++m.count;
    }
    m.mask[s] |= uint64_t(1) << i;
  }
  return m;
}

// W is uint64_t or a vector of them (one permutation per lane).
template <const DesBitMoves &M, class W>
inline W DesApplyBitMoves(W in) {
  W out{};
#pragma GCC unroll 64
  for (int i = 0; i < M.count; ++i)
    out |= M.shift[i] >= 0 ? (in & M.mask[i]) << M.shift[i] : (in & M.mask[i]) >> -M.shift[i];
  return out;
}

#endif
