// SPDX-License-Identifier: BSD-3-Clause
// DES key schedule: PC-1 by byte lookups, the 28-bit rotations of C and D,
// and PC-2 by lookups on groups of seven bits, straight into cooked form.
#include "crypto/des.h"

void DesExpandKey(const uint8_t *key, DesKeySchedule *schedule) {
  uint32_t c, d;
  DesPermutedChoice1(key, c, d);
#pragma GCC unroll 16
  for (int round = 0; round < 16; ++round) {
    c = DesRotl28(c, des_standard::kShifts[round]);
    d = DesRotl28(d, des_standard::kShifts[round]);
    DesCookSubkey(c, d, schedule->k + 2 * round);
  }
}
