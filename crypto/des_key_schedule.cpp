// DES key schedule: PC-1 by byte lookups, the 28-bit rotations of C and D,
// and PC-2 by lookups on groups of seven bits, straight into cooked form.
#include "crypto/des.h"

namespace {

// Left rotations of C and D before each of the sixteen rounds (FIPS 46-3).
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

inline uint32_t Rotl28(uint32_t x, unsigned n) { return ((x << n) | (x >> (28 - n))) & 0x0fffffffu; }

}  // namespace

void DesExpandKey(const uint8_t *key, DesKeySchedule *schedule) {
  const DesKeyTables &t = kDesKeyTables;
  uint64_t cd = t.pc1[0][key[0] >> 1] | t.pc1[1][key[1] >> 1] | t.pc1[2][key[2] >> 1] |
                t.pc1[3][key[3] >> 1] | t.pc1[4][key[4] >> 1] | t.pc1[5][key[5] >> 1] |
                t.pc1[6][key[6] >> 1] | t.pc1[7][key[7] >> 1];
  uint32_t c = uint32_t(cd >> 28), d = uint32_t(cd) & 0x0fffffffu;
#pragma GCC unroll 16
  for (int round = 0; round < 16; ++round) {
    c = Rotl28(c, kShifts[round]);
    d = Rotl28(d, kShifts[round]);
    uint32_t hc = t.pc2[0][c >> 21] | t.pc2[1][(c >> 14) & 0x7f] | t.pc2[2][(c >> 7) & 0x7f] | t.pc2[3][c & 0x7f];
    uint32_t hd = t.pc2[4][d >> 21] | t.pc2[5][(d >> 14) & 0x7f] | t.pc2[6][(d >> 7) & 0x7f] | t.pc2[7][d & 0x7f];
    schedule->k[2 * round] = (hc & 0xffff0000u) | (hd >> 16);
    schedule->k[2 * round + 1] = (hc << 16) | (hd & 0x0000ffffu);
  }
}
