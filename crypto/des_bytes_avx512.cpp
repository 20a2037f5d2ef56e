// SPDX-License-Identifier: BSD-3-Clause
// DES of up to 64 blocks with AVX-512 byte shuffles: each half of every block
// is held expanded, one byte per S-box input (E's six bits), in eight
// vectors of 64 bytes, vector j holding S-box j's input of all 64 blocks.
// A round looks each S-box up in four 16-entry tables with vpshufb (in
// register, so the lookup's address does not depend on the data): the four
// column bits pick the entry, bit 7 of the index (vpshufb gives zero where
// it is set) and a mask from bit 6 pick the table. Each table entry holds
// the S-box's four output bits already where P and E send them in the
// S-box inputs of the next round, so the round ends with one masked XOR
// per pair of S-boxes, P and E costing nothing. This file alone is built
// with AVX-512 F, VL, BW and DQ; DesEcbRun calls it only when cpuid reports
// them and the operating system saves the opmask and ZMM state.
#include <cstring>

#include "crypto/des_bitslice.h"
#include "crypto/des_bytes_layout.h"
#include "crypto/des_key_schedule.h"
#include "crypto/des_standard.h"
#include "crypto/secure_wipe.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#include "crypto/des_avx512_byte_gather.h"

namespace {
namespace des_bytes {

using des_bytes_layout::kPos;

// The S-box (0..7) and its output bit (0 = the most significant) that feed
// input k of S-box j in the next round: through E, then P.
constexpr unsigned SourceBit(unsigned j, unsigned k) { return des_standard::kP[des_standard::kE[6 * j + k] - 1] - 1u; }

// The S-box input (six bits, a1 most significant) an index byte stands for.
constexpr unsigned InputOf(unsigned j, unsigned byte) {
  unsigned x = 0;
  for (unsigned k = 0; k < 6; ++k) x |= ((byte >> kPos[j][k]) & 1u) << (5 - k);
  return x;
}

struct Tables {
  // S-box j for index bits 7 and 6 equal to t >> 1 and t & 1, replicated in
  // the four 128-bit lanes.
  alignas(64) uint8_t sbox[8][4][64];
  // The bit permutations into and out of the working layout, replicated:
  // low and high nibble of a byte whose bit 5 - k holds a(k + 1) (the
  // expansion's order) to S-box j's index positions, and back.
  alignas(64) uint8_t toLow[8][64], toHigh[8][64], fromLow[8][64], fromHigh[8][64];
  // Byte i = 8j + p of round n's key mask: the key byte and the bit within
  // it (0 where p holds no input).
  alignas(64) uint8_t keyByte[16][64], keyBit[16][64];
};

constexpr bool PositionsServeEveryTarget() {
  for (unsigned src = 0; src < 8; ++src)
    for (unsigned p = 0; p < 8; ++p) {
      unsigned seen = 0xff;
      for (unsigned j = 0; j < 8; ++j)
        for (unsigned k = 0; k < 6; ++k) {
          if (SourceBit(j, k) / 4 != src || kPos[j][k] != p) continue;
          const unsigned half = des_standard::kE[6 * j + k];
          if (seen != 0xff && seen != half) return false;
          seen = half;
        }
    }
  return true;
}
static_assert(PositionsServeEveryTarget(), "two bits of one S-box want the same table bit");

constexpr Tables MakeTables() {
  using namespace des_standard;
  Tables t{};
  for (unsigned j = 0; j < 8; ++j) {
    for (unsigned sel = 0; sel < 4; ++sel)
      for (unsigned col = 0; col < 16; ++col) {
        const unsigned x = InputOf(j, (sel << 6) | col);
        const unsigned v = kS[j][((x >> 4) & 2) | (x & 1)][(x >> 1) & 15];
        unsigned out = 0;
        for (unsigned d = 0; d < 8; ++d)
          for (unsigned k = 0; k < 6; ++k) {
            const unsigned b = SourceBit(d, k);
            if (b / 4 == j) out |= ((v >> (3 - b % 4)) & 1u) << kPos[d][k];
          }
        for (unsigned lane = 0; lane < 4; ++lane) t.sbox[j][sel][16 * lane + col] = uint8_t(out);
      }
    for (unsigned n = 0; n < 16; ++n) {
      unsigned lo = 0, hi = 0, back = 0, backHi = 0;
      for (unsigned k = 0; k < 6; ++k) {
        const unsigned from = 5 - k;  // the expansion's bit of a(k + 1)
        if (from < 4 && ((n >> from) & 1)) lo |= 1u << kPos[j][k];
        if (from >= 4 && ((n >> (from - 4)) & 1)) hi |= 1u << kPos[j][k];
        if (kPos[j][k] < 4 && ((n >> kPos[j][k]) & 1)) back |= 1u << from;
        if (kPos[j][k] >= 4 && ((n >> (kPos[j][k] - 4)) & 1)) backHi |= 1u << from;
      }
      for (unsigned lane = 0; lane < 4; ++lane) {
        t.toLow[j][16 * lane + n] = uint8_t(lo);
        t.toHigh[j][16 * lane + n] = uint8_t(hi);
        t.fromLow[j][16 * lane + n] = uint8_t(back);
        t.fromHigh[j][16 * lane + n] = uint8_t(backHi);
      }
    }
  }
  for (unsigned n = 0; n < 16; ++n)
    for (unsigned j = 0; j < 8; ++j)
      for (unsigned k = 0; k < 6; ++k) {
        const unsigned bit = des_bytes_layout::KeyBit(n, j, k);
        t.keyByte[n][8 * j + kPos[j][k]] = uint8_t(bit / 8);
        t.keyBit[n][8 * j + kPos[j][k]] = uint8_t(0x80u >> (bit % 8));
      }
  return t;
}

inline constexpr Tables kTables = MakeTables();

#define DES_BYTES_INLINE inline __attribute__((always_inline))

// Full masks for the masked forms of the shifts, rotations and unpacks: GCC
// 12's plain forms merge into an undefined value and warn at -O3.
constexpr __mmask8 kAll8 = 0xff;
constexpr __mmask16 kAll16 = 0xffff;

DES_BYTES_INLINE __m512i Load(const uint8_t *p) { return _mm512_load_si512(p); }

// The key of one round: qword j of key[] is S-box j's six bits in its index
// positions, eight times over (vpxorq broadcasts it); flip[] the same with
// bit 7 inverted, for the lookups of the tables with bit 7 set.
struct RoundKey {
  uint64_t key[8], flip[8];
};

void ExpandKey(const uint8_t *key, RoundKey (&k)[16]) {
  uint64_t word;
  std::memcpy(&word, key, 8);
  const __m512i bytes = _mm512_set1_epi64(int64_t(word));
  // Qword j of the shuffle: byte j of the mask word, eight times.
  const uint64_t r = 0x0101010101010101u;
  const __m512i spread = _mm512_set_epi64(int64_t(7 * r), int64_t(6 * r), int64_t(5 * r), int64_t(4 * r),
                                          int64_t(3 * r), int64_t(2 * r), int64_t(r), 0);
  for (unsigned n = 0; n < 16; ++n) {
    const __mmask64 bits =
        _mm512_test_epi8_mask(_mm512_shuffle_epi8(bytes, Load(kTables.keyByte[n])), Load(kTables.keyBit[n]));
    const __m512i mask = _mm512_set1_epi64(int64_t(_cvtmask64_u64(bits)));
    const __m512i rep = _mm512_shuffle_epi8(mask, spread);
    _mm512_storeu_si512(k[n].key, rep);
    _mm512_storeu_si512(k[n].flip, _mm512_xor_si512(rep, _mm512_set1_epi8(char(0x80))));
  }
  word = 0;
  __asm__ volatile("" : : "r"(&word) : "memory");
}

// x ^= f(y, K): the four lookups of each S-box, its bits then XORed into
// the six S-boxes of x it feeds (one S-box's result live at a time, which
// leaves the registers to the halves).
DES_BYTES_INLINE void Round(__m512i (&x)[8], const __m512i (&y)[8], const RoundKey &k) {
  const __m512i bit6 = _mm512_set1_epi8(0x40);
#pragma GCC unroll 8
  for (unsigned j = 0; j < 8; ++j) {
    const __m512i idx = _mm512_xor_si512(y[j], _mm512_set1_epi64(int64_t(k.key[j])));
    const __m512i idx7 = _mm512_xor_si512(y[j], _mm512_set1_epi64(int64_t(k.flip[j])));
    const __mmask64 sel6 = _mm512_test_epi8_mask(idx, bit6);
    __m512i a = _mm512_shuffle_epi8(Load(kTables.sbox[j][0]), idx);
    a = _mm512_mask_shuffle_epi8(a, sel6, Load(kTables.sbox[j][1]), idx);
    __m512i b = _mm512_shuffle_epi8(Load(kTables.sbox[j][2]), idx7);
    b = _mm512_mask_shuffle_epi8(b, sel6, Load(kTables.sbox[j][3]), idx7);
    const __m512i out = _mm512_or_si512(a, b);
#pragma GCC unroll 8
    for (unsigned d = 0; d < 8; ++d)
#pragma GCC unroll 6
      for (unsigned k6 = 0; k6 < 6; ++k6)
        if (SourceBit(d, k6) / 4 == j)
          x[d] =
              _mm512_ternarylogic_epi64(x[d], out, _mm512_set1_epi8(char(1u << kPos[d][k6])), 0x78);  // x ^ (out & bit)
  }
}

template <bool Decipher>
DES_BYTES_INLINE void Des(__m512i (&first)[8], __m512i (&second)[8], const RoundKey (&k)[16]) {
#pragma GCC unroll 1
  for (unsigned n = 0; n < 16; n += 2) {
    Round(first, second, k[Decipher ? 15 - n : n]);
    Round(second, first, k[Decipher ? 14 - n : n + 1]);
  }
}

// The block layout in and out: blocks as little-endian qwords, eight to a
// vector; IP and the expansion in each qword, then byte k of every block
// gathered into one vector (des_avx512_byte_gather.h, as in the bit-sliced
// form's MaskIo).
DES_BYTES_INLINE __m512i ByteSwap64(__m512i v) {
  return _mm512_shuffle_epi8(v, _mm512_set4_epi32(0x08090a0b, 0x0c0d0e0f, 0x00010203, 0x04050607));
}

// One step of the IP network on each qword, l in the high half and r in
// the low: swaps the bits of l selected by m << s with those of r selected
// by m (SwapHigh), or those of r selected by m << s with those of l
// selected by m (SwapLow), as DesSwapBits does on two words.
template <int S>
DES_BYTES_INLINE __m512i SwapHigh(__m512i v, uint32_t m) {
  const __m512i t =
      _mm512_and_si512(_mm512_xor_si512(_mm512_maskz_srli_epi64(kAll8, v, 32 + S), v), _mm512_set1_epi64(m));
  return _mm512_ternarylogic_epi64(v, t, _mm512_maskz_slli_epi64(kAll8, t, 32 + S), 0x96);
}
template <int S>
DES_BYTES_INLINE __m512i SwapLow(__m512i v, uint32_t m) {
  const __m512i t = _mm512_and_si512(_mm512_xor_si512(_mm512_maskz_slli_epi64(kAll8, v, 32 - S), v),
                                     _mm512_set1_epi64(int64_t(uint64_t(m) << 32)));
  return _mm512_ternarylogic_epi64(v, t, _mm512_maskz_srli_epi64(kAll8, t, 32 - S), 0x96);
}

DES_BYTES_INLINE __m512i Ip(__m512i v) {
  v = SwapHigh<4>(v, 0x0f0f0f0fu);
  v = SwapHigh<16>(v, 0x0000ffffu);
  v = SwapLow<2>(v, 0x33333333u);
  v = SwapLow<8>(v, 0x00ff00ffu);
  v = SwapHigh<1>(v, 0x55555555u);
  return _mm512_maskz_rol_epi32(kAll16, v, 1);
}

DES_BYTES_INLINE __m512i IpInverse(__m512i v) {
  v = _mm512_maskz_ror_epi32(kAll16, v, 1);
  v = SwapHigh<1>(v, 0x55555555u);
  v = SwapLow<8>(v, 0x00ff00ffu);
  v = SwapLow<2>(v, 0x33333333u);
  v = SwapHigh<16>(v, 0x0000ffffu);
  return SwapHigh<4>(v, 0x0f0f0f0fu);
}

// A byte of the expansion's layout (a(k + 1) at bit 5 - k) into S-box j's
// index positions, and back.
DES_BYTES_INLINE __m512i ToIndex(__m512i x, unsigned j) {
  const __m512i nibble = _mm512_set1_epi8(0x0f);
  const __m512i lo = _mm512_shuffle_epi8(Load(kTables.toLow[j]), _mm512_and_si512(x, nibble));
  const __m512i hi = _mm512_shuffle_epi8(Load(kTables.toHigh[j]), _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble));
  return _mm512_or_si512(lo, hi);
}
DES_BYTES_INLINE __m512i FromIndex(__m512i x, unsigned j) {
  const __m512i nibble = _mm512_set1_epi8(0x0f);
  const __m512i lo = _mm512_shuffle_epi8(Load(kTables.fromLow[j]), _mm512_and_si512(x, nibble));
  const __m512i hi = _mm512_shuffle_epi8(Load(kTables.fromHigh[j]), _mm512_and_si512(_mm512_srli_epi16(x, 4), nibble));
  return _mm512_or_si512(lo, hi);
}

// In the working layout (des_round_layout.h) S-box j's input is the low six
// bits of byte 3 - j / 2 of rotl(half, 28) (j even) or of the half (j odd).
// Each qword holds l high and r low, so byte b of those qwords holds S-box
// Sbox(b % 4) of r (b < 4) or of l.
constexpr unsigned SboxOfByte(unsigned b, bool odd) { return 2 * (3 - b % 4) + (odd ? 1 : 0); }

// 64 blocks (rows: 512 bytes) into the two halves, l and r.
DES_BYTES_INLINE void LoadHalves(const uint8_t *rows, __m512i (&l)[8], __m512i (&r)[8]) {
  __m512i even[8], odd[8];
  const __m512i six = _mm512_set1_epi8(0x3f);
  for (int g = 0; g < 8; ++g) {
    const __m512i v = Ip(ByteSwap64(Load(rows + 64 * g)));
    even[g] = DesPairBytes(_mm512_and_si512(_mm512_maskz_rol_epi32(kAll16, v, 28), six));
    odd[g] = DesPairBytes(_mm512_and_si512(v, six));
  }
  DesTransposeWords(even);
  DesTransposeWords(odd);
  for (unsigned b = 0; b < 8; ++b) {
    __m512i(&half)[8] = b < 4 ? r : l;
    half[SboxOfByte(b, false)] = ToIndex(even[b], SboxOfByte(b, false));
    half[SboxOfByte(b, true)] = ToIndex(odd[b], SboxOfByte(b, true));
  }
}

// The halves back into 64 blocks: l high in each qword, r low.
DES_BYTES_INLINE void StoreHalves(const __m512i (&l)[8], const __m512i (&r)[8], uint8_t *rows) {
  __m512i even[8], odd[8];
  for (unsigned b = 0; b < 8; ++b) {
    const __m512i(&half)[8] = b < 4 ? r : l;
    even[b] = FromIndex(half[SboxOfByte(b, false)], SboxOfByte(b, false));
    odd[b] = FromIndex(half[SboxOfByte(b, true)], SboxOfByte(b, true));
  }
  DesTransposeWords(even);
  DesTransposeWords(odd);
  for (int g = 0; g < 8; ++g) {
    // Bits 0..5 of each byte from the half itself, 6 and 7 from its
    // rotation by 28 (bits 2 and 3 there).
    const __m512i v =
        _mm512_ternarylogic_epi64(DesUnpairBytes(odd[g]), _mm512_maskz_rol_epi32(kAll16, DesUnpairBytes(even[g]), 4),
                                  _mm512_set1_epi8(char(0xc0)), 0xF8);
    _mm512_store_si512(rows + 64 * g, ByteSwap64(IpInverse(v)));
  }
}

// The halves and keys are wiped on the way out; the stack below, where the
// compiler may have spilled key words, by the caller. Passes of 64 blocks,
// in the order the job asks for (see DesEcbJob).
__attribute__((noinline)) void Run(const DesEcbJob &job) {
  alignas(64) uint8_t rows[512];
  RoundKey k1[16], k2[16];
  __m512i halves[2][8];
  __m512i(&l)[8] = halves[0];
  __m512i(&r)[8] = halves[1];
  WipeOnExit<uint8_t[512]> wipeRows(rows);
  WipeOnExit<RoundKey[16]> wipeK1(k1);
  // The second key only where there is one (the mode is public).
  struct WipeSecondKey {
    RoundKey (&k)[16];
    bool used;
    ~WipeSecondKey() {
      if (used) SecureWipe(k, sizeof k);
    }
  } wipeK2{k2, job.triple};
  struct Halves {
    __m512i (&v)[2][8];
    ~Halves() { SecureWipe(v, sizeof v); }
  } wipeHalves{halves};
  ExpandKey(job.key, k1);
  if (job.triple) ExpandKey(job.key + 8, k2);
  const size_t passes = (job.count + 63) / 64;
  for (size_t i = 0; i < passes; ++i) {
    const size_t pass = job.backward ? passes - 1 - i : i;
    const size_t first = 64 * pass, n = job.count - first < 64 ? job.count - first : 64;
    const bool last = first + n == job.count && job.last;
    if (n < 64) std::memset(rows, 0, sizeof rows);
    std::memcpy(rows, job.in + 8 * first, 8 * (last ? n - 1 : n));
    if (last) std::memcpy(rows + 8 * (n - 1), job.last, 8);
    LoadHalves(rows, l, r);
    // The first round writes l; a DES that follows starts on the other half.
    if (!job.triple) {
      if (job.decipher)
        Des<true>(l, r, k1);
      else
        Des<false>(l, r, k1);
    } else if (job.decipher) {
      Des<true>(l, r, k1);
      Des<false>(r, l, k2);
      Des<true>(l, r, k1);
    } else {
      Des<false>(l, r, k1);
      Des<true>(r, l, k2);
      Des<false>(l, r, k1);
    }
    // After an odd number of DES the output's left half is in r.
    StoreHalves(r, l, rows);
    std::memcpy(job.out + 8 * first, rows, 8 * n);
  }
}

// Deeper than Run's frame: 6.4 KiB at -O3, its buffers (5 KiB) and the
// spills of the rounds.
constexpr size_t kStackBytes = 10240;

#undef DES_BYTES_INLINE

}  // namespace des_bytes
}  // namespace

void DesEcbBytesAvx512(const DesEcbJob &job) {
  des_bytes::Run(job);
  SecureWipeStack(des_bytes::kStackBytes);
}
#else
void DesEcbBytesAvx512(const DesEcbJob &job) { DesEcbBitslice64(job); }
#endif
