// SPDX-License-Identifier: BSD-3-Clause
// The lookup tables that the fast round and key schedule use, computed at
// compile time from the tables of FIPS 46-3 (des_standard.h), and the proofs
// that the round's bit tricks realise IP and E.
#include "crypto/des_tables.h"

#include "crypto/des.h"
#include "crypto/des_standard.h"

namespace {

using namespace des_standard;

// Standard bit i (1..32) of a half block -> its position in the working
// layout (the half rotated left by one).
constexpr unsigned WorkingPosition(unsigned i) { return (33 - i) % 32; }

// Bit position (0..31) of cooked subkey bit j (1..48): S-box group g is in
// word (g - 1) % 2, byte lane 3 - (g - 1) / 2, most significant bit first.
constexpr unsigned CookedShift(unsigned j) {
  unsigned g = (j - 1) / 6, s = (j - 1) % 6;
  return 24 - 8 * (g / 2) + (5 - s);
}
constexpr unsigned CookedWord(unsigned j) { return ((j - 1) / 6) % 2; }

constexpr DesSpBoxes MakeSpBoxes() {
  DesSpBoxes t{};
  for (unsigned k = 0; k < 8; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned x = b & 0x3f;
      unsigned row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 15;
      unsigned s = kS[k][row][col];
      uint32_t v = 0;
      for (unsigned i = 1; i <= 32; ++i) {
        unsigned m = kP[i - 1];  // S output bit feeding f bit i
        if (m > 4 * k && m <= 4 * k + 4 && ((s >> (4 * k + 4 - m)) & 1))
          v |= uint32_t(1) << WorkingPosition(i);
      }
      t.sp[k][b] = v;
    }
  }
  return t;
}

constexpr DesKeyTables MakeKeyTables() {
  DesKeyTables t{};
  for (unsigned i = 0; i < 8; ++i) {
    for (unsigned v = 0; v < 128; ++v) {
      uint64_t cd = 0;
      for (unsigned q = 0; q < 7; ++q) {
        if (!((v >> q) & 1)) continue;
        unsigned keyBit = 8 * i + 7 - q;  // bit q of (byte >> 1)
        for (unsigned p = 0; p < 56; ++p)
          if (kPc1[p] == keyBit) cd |= uint64_t(1) << (55 - p);
      }
      t.pc1[i][v] = cd;
    }
  }
  for (unsigned c = 0; c < 8; ++c) {
    for (unsigned v = 0; v < 128; ++v) {
      uint32_t packed = 0;
      for (unsigned q = 0; q < 7; ++q) {
        if (!((v >> q) & 1)) continue;
        unsigned cdBit = 7 * c + 7 - q;
        for (unsigned j = 1; j <= 48; ++j) {
          if (kPc2[j - 1] != cdBit) continue;
          uint32_t w = uint32_t(1) << CookedShift(j);
          if (c < 4)
            packed |= CookedWord(j) == 0 ? (w & 0xffff0000u) : (w >> 16);
          else
            packed |= CookedWord(j) == 0 ? (w << 16) : (w & 0x0000ffffu);
        }
      }
      t.pc2[c][v] = packed;
    }
  }
  return t;
}

// The bit-swap network of DesInitialPermutation is IP, and
// DesFinalPermutation undoes it, for every single input bit.
constexpr bool NetworkIsIp() {
  for (unsigned b = 1; b <= 64; ++b) {
    uint32_t l = b <= 32 ? uint32_t(1) << (32 - b) : 0;
    uint32_t r = b > 32 ? uint32_t(1) << (64 - b) : 0;
    uint32_t l0 = l, r0 = r;
    DesInitialPermutation(l, r);
    l = DesRotl(l, 31);
    r = DesRotl(r, 31);
    unsigned out = 0;
    for (unsigned o = 0; o < 64; ++o)
      if (kIp[o] == b) out = o + 1;
    if (out == 0) return false;  // every bit must appear in IP
    uint32_t wantL = out <= 32 ? uint32_t(1) << (32 - out) : 0;
    uint32_t wantR = out > 32 ? uint32_t(1) << (64 - out) : 0;
    if (l != wantL || r != wantR) return false;
    l = DesRotl(l, 1);
    r = DesRotl(r, 1);
    DesFinalPermutation(l, r);
    if (l != l0 || r != r0) return false;
  }
  return true;
}
static_assert(NetworkIsIp(), "bit-swap network differs from IP");

// DesF reads S-box group g from byte lane 3 - (g - 1) / 2 of R rotated
// right by 4 (odd g) or of R itself (even g); that is exactly E.
constexpr bool LanesAreE() {
  for (unsigned j = 1; j <= 48; ++j) {
    unsigned pos = CookedShift(j);
    if (CookedWord(j) == 0) pos = (pos + 4) % 32;
    if (pos != WorkingPosition(kE[j - 1])) return false;
  }
  return true;
}
static_assert(LanesAreE(), "round lanes differ from E");

}  // namespace

alignas(64) constexpr DesSpBoxes kDesSpBoxes = MakeSpBoxes();
alignas(64) constexpr DesKeyTables kDesKeyTables = MakeKeyTables();
