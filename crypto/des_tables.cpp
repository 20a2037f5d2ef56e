// The tables of FIPS 46-3, unchanged, and the lookup tables that the fast
// round and key schedule use, computed from them at compile time. Bits are
// numbered as in the standard: bit 1 is the most significant.
#include "crypto/des_tables.h"

#include "crypto/des.h"

namespace {

// IP: output bit i is input bit kIp[i - 1]. Used only to prove the bit-swap
// network in des.h at compile time.
constexpr uint8_t kIp[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

// E: output bit i of the 48-bit expansion is bit kE[i - 1] of R. The round
// realises it by byte lanes of R and R rotated (see DesF); proved below.
constexpr uint8_t kE[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1,
};

// P: output bit i of f is bit kP[i - 1] of the 32 S-box output bits.
constexpr uint8_t kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// S1..S8: kS[k][row][column], row from the outer two input bits (first,
// last), column from the inner four.
constexpr uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// PC-1: bit i of C (i = 1..28) then of D (i = 29..56) is key bit kPc1[i - 1].
constexpr uint8_t kPc1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

// PC-2: subkey bit i is bit kPc2[i - 1] of C || D (1..28 from C).
constexpr uint8_t kPc2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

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
    for (unsigned x = 0; x < 64; ++x) {
      unsigned row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 15;
      unsigned s = kS[k][row][col];
      uint32_t v = 0;
      for (unsigned i = 1; i <= 32; ++i) {
        unsigned m = kP[i - 1];  // S output bit feeding f bit i
        if (m > 4 * k && m <= 4 * k + 4 && ((s >> (4 * k + 4 - m)) & 1))
          v |= uint32_t(1) << WorkingPosition(i);
      }
      t.sp[k][x] = v;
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
