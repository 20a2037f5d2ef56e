// SPDX-License-Identifier: BSD-3-Clause
// Build-time proof that each gate circuit of des_sbox_circuits.h is the
// S-box of FIPS 46-3 it stands for, on all 64 inputs at once: lane x of
// input word j carries bit j of x.
#include <cstdint>

#include "crypto/des_sbox_circuits.h"
#include "crypto/des_standard.h"

namespace {

// Input bit j (1 = first, most significant) over the 64 inputs.
constexpr uint64_t InputLanes(unsigned j) {
  uint64_t w = 0;
  for (unsigned x = 0; x < 64; ++x)
    if ((x >> (6 - j)) & 1) w |= uint64_t(1) << x;
  return w;
}

constexpr bool CircuitIsSbox(unsigned box) {
  const uint64_t a1 = InputLanes(1), a2 = InputLanes(2), a3 = InputLanes(3);
  const uint64_t a4 = InputLanes(4), a5 = InputLanes(5), a6 = InputLanes(6);
  uint64_t o[4] = {0, 0, 0, 0};
  switch (box) {
    case 0: DesSbox1(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    case 1: DesSbox2(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    case 2: DesSbox3(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    case 3: DesSbox4(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    case 4: DesSbox5(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    case 5: DesSbox6(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    case 6: DesSbox7(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    case 7: DesSbox8(a1, a2, a3, a4, a5, a6, o[0], o[1], o[2], o[3]); break;
    default: return false;
  }
  for (unsigned x = 0; x < 64; ++x) {
    const unsigned row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 15;
    const unsigned want = des_standard::kS[box][row][col];
    for (unsigned b = 0; b < 4; ++b)
      if (((o[b] >> x) & 1) != ((want >> (3 - b)) & 1)) return false;
  }
  return true;
}

static_assert(CircuitIsSbox(0), "circuit 1 differs from S1");
static_assert(CircuitIsSbox(1), "circuit 2 differs from S2");
static_assert(CircuitIsSbox(2), "circuit 3 differs from S3");
static_assert(CircuitIsSbox(3), "circuit 4 differs from S4");
static_assert(CircuitIsSbox(4), "circuit 5 differs from S5");
static_assert(CircuitIsSbox(5), "circuit 6 differs from S6");
static_assert(CircuitIsSbox(6), "circuit 7 differs from S7");
static_assert(CircuitIsSbox(7), "circuit 8 differs from S8");

}  // namespace
