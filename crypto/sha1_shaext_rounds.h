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

  // Rounds 4g .. 4g+3. msg[g % 4] holds W[4g .. 4g+3]; for g > 0 the E of
  // these rounds comes from the A..D saved before the previous group. The
  // schedule advances on the way: msg2 finishes group g+1, the XOR feeds
  // group g+2 and msg1 starts group g+3.
  template <int G>
  static inline __attribute__((always_inline)) void Group(V &abcd, V &e, V &save, V (&msg)[4]) {
    if (G > 0) e = Ops::Nexte(save, msg[G % 4]);
    save = abcd;
    abcd = Ops::template Rnds4<G / 5>(abcd, e);
    if (G >= 3 && G <= 18) msg[(G + 1) % 4] = Ops::Msg2(msg[(G + 1) % 4], msg[G % 4]);
    if (G >= 2 && G <= 17) msg[(G + 2) % 4] = Ops::Xor(msg[(G + 2) % 4], msg[G % 4]);
    if (G >= 1 && G <= 16) msg[(G + 3) % 4] = Ops::Msg1(msg[(G + 3) % 4], msg[G % 4]);
  }

  template <int... G>
  static inline __attribute__((always_inline)) void All(V &abcd, V &e, V &save, V (&msg)[4],
                                                        std::integer_sequence<int, G...>) {
    (Group<G>(abcd, e, save, msg), ...);
  }

  static void Compress(uint32_t state[5], const uint8_t *blocks, size_t count) {
    V abcd, e0;
    Ops::FromState(state, abcd, e0);
    for (; count > 0; --count, blocks += 64) {
      const V abcdIn = abcd, eIn = e0;
      V msg[4] = {Ops::Load(blocks), Ops::Load(blocks + 16), Ops::Load(blocks + 32), Ops::Load(blocks + 48)};
      V e = Ops::Add(e0, msg[0]), save = abcd;
      All(abcd, e, save, msg, std::make_integer_sequence<int, 20>());
      e0 = Ops::Nexte(save, eIn);
      abcd = Ops::Add(abcd, abcdIn);
    }
    Ops::ToState(abcd, e0, state);
  }
};

#endif
