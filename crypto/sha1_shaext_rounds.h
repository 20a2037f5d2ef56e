// SPDX-License-Identifier: BSD-3-Clause
// The round structure of SHA-1 on the x86 SHA instructions, written over an
// operations type so that the same sequence runs on the real instructions
// (sha1_shaext.cpp) and on a model of them (the tests, on processors that
// lack them). Ops supplies a 128-bit type V and:
//   Load(p)            16 message bytes as four big-endian words, W0 highest
//   Add(a, b)          lane-wise sum
//   Xor(a, b)
//   Nexte(a, b)        sha1nexte: b with (a.lane3 rol 30) added to lane 3
//   Msg1(a, b), Msg2(a, b)   sha1msg1, sha1msg2
//   Rnds4<F>(abcd, e)  sha1rnds4 with step function F
//   FromState(s), ToState(abcd, e, s)   A..D in lanes 3..0, E in lane 3
#ifndef TALVEN_CRYPTO_SHA1_SHAEXT_ROUNDS_H
#define TALVEN_CRYPTO_SHA1_SHAEXT_ROUNDS_H

#include <cstddef>
#include <cstdint>
#include <utility>

template <class Ops>
struct Sha1ShaExtRounds {
  typedef typename Ops::V V;

  // Rounds 4g .. 4g+3, with e holding their E. msg1 starts group g+3 and the
  // rounds follow at once, so that the chain of sha1rnds4 never waits
  // behind the schedule; then msg2 finishes group g+1, e becomes the E of
  // group g+1 (made from the A..D these rounds started from) and the XOR
  // feeds group g+2. sha1_shaext.cpp keeps this order in the code.
  template <int G>
  static inline __attribute__((always_inline)) void Group(V &abcd, V &e, V (&msg)[4], V eIn) {
    const V start = abcd;
    if (G >= 1 && G <= 16) msg[(G + 3) % 4] = Ops::Msg1(msg[(G + 3) % 4], msg[G % 4]);
    abcd = Ops::template Rnds4<G / 5>(abcd, e);
    if (G >= 3 && G <= 18) msg[(G + 1) % 4] = Ops::Msg2(msg[(G + 1) % 4], msg[G % 4]);
    e = Ops::Nexte(start, G < 19 ? msg[(G + 1) % 4] : eIn);
    if (G >= 2 && G <= 17) msg[(G + 2) % 4] = Ops::Xor(msg[(G + 2) % 4], msg[G % 4]);
  }

  template <int... G>
  static inline __attribute__((always_inline)) void Groups(V &abcd, V &e, V (&msg)[4], V eIn,
                                                           std::integer_sequence<int, G...>) {
    (Group<G>(abcd, e, msg, eIn), ...);
  }

  static inline __attribute__((always_inline)) void Load(V (&msg)[4], const uint8_t *block) {
    for (int i = 0; i < 4; ++i) msg[i] = Ops::Load(block + 16 * i);
  }

  // The next block's words are loaded during the last groups, as each
  // register's last use passes (msg[0] after group 16, msg[1] after 17,
  // msg[2] and msg[3] after 18), so that the next block's first rounds do
  // not wait for its loads. The last block loads itself again instead.
  static void Compress(uint32_t state[5], const uint8_t *blocks, size_t count) {
    if (count == 0) return;
    V abcd, e0, msg[4];
    Ops::FromState(state, abcd, e0);
    Load(msg, blocks);
    for (; count > 0; --count, blocks += 64) {
      const uint8_t *next = count > 1 ? blocks + 64 : blocks;
      const V abcdIn = abcd, eIn = e0;
      V e = Ops::Add(e0, msg[0]);
      Groups(abcd, e, msg, eIn, std::make_integer_sequence<int, 17>());
      msg[0] = Ops::Load(next);
      Group<17>(abcd, e, msg, eIn);
      msg[1] = Ops::Load(next + 16);
      Group<18>(abcd, e, msg, eIn);
      msg[2] = Ops::Load(next + 32);
      msg[3] = Ops::Load(next + 48);
      Group<19>(abcd, e, msg, eIn);
      e0 = e;  // after the last group: the E to add into the chaining value
      abcd = Ops::Add(abcd, abcdIn);
    }
    Ops::ToState(abcd, e0, state);
  }
};

#endif
