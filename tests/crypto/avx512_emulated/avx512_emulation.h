// SPDX-License-Identifier: BSD-3-Clause
// AVX-512 in AVX2, for the constant-time check only: valgrind cannot run
// AVX-512, so the AVX-512 engines are built a second time, with -mavx2,
// over SIMDe's forms of the AVX-512 intrinsics (a 512-bit operation as two
// 256-bit ones, an opmask as a general register), and run under memcheck.
#ifndef TALVEN_TESTS_CRYPTO_AVX512_EMULATED_AVX512_EMULATION_H
#define TALVEN_TESTS_CRYPTO_AVX512_EMULATED_AVX512_EMULATION_H

#include <immintrin.h>
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

// Not in this SIMDe.
#undef _cvtmask64_u64
#define _cvtmask64_u64(m) (static_cast<unsigned long long>(m))
#undef _cvtu64_mask64
#define _cvtu64_mask64(m) (static_cast<simde__mmask64>(m))
#undef _cvtmask32_u32
#define _cvtmask32_u32(m) (static_cast<unsigned>(m))
#undef _mm512_maskz_slli_epi64
#define _mm512_maskz_slli_epi64(k, a, n) simde_mm512_maskz_mov_epi64((k), simde_mm512_slli_epi64((a), (n)))
#undef _mm512_maskz_srli_epi64
#define _mm512_maskz_srli_epi64(k, a, n) simde_mm512_maskz_mov_epi64((k), simde_mm512_srli_epi64((a), (n)))
// Where SIMDe's forms branch on an opmask bit (a branch the instruction
// does not make), the same operation from AVX2 instructions without one.
namespace avx512_emulation {

// Byte i all ones where bit i of k is set.
inline __m256i ExpandBits(uint32_t k)
{
    const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(k)),
                                               _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                                                2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

inline uint32_t TestnBytes(__m256i a, __m256i b)
{
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(a, b), _mm256_setzero_si256())));
}

inline simde__m512i MaskMov8(simde__m512i src, uint64_t k, simde__m512i a)
{
    const __m256i lo = _mm256_blendv_epi8(simde_mm512_castsi512_si256(src), simde_mm512_castsi512_si256(a),
                                          ExpandBits(static_cast<uint32_t>(k)));
    const __m256i hi = _mm256_blendv_epi8(simde_mm512_extracti64x4_epi64(src, 1), simde_mm512_extracti64x4_epi64(a, 1),
                                          ExpandBits(static_cast<uint32_t>(k >> 32)));
    return simde_mm512_inserti64x4(simde_mm512_castsi256_si512(lo), hi, 1);
}

inline uint64_t Bits(uint32_t lo, uint32_t hi) { return uint64_t(lo) | (uint64_t(hi) << 32); }

inline uint64_t SignBits8(simde__m512i a)
{
    return Bits(static_cast<uint32_t>(_mm256_movemask_epi8(simde_mm512_castsi512_si256(a))),
                static_cast<uint32_t>(_mm256_movemask_epi8(simde_mm512_extracti64x4_epi64(a, 1))));
}

inline uint64_t Testn8(simde__m512i a, simde__m512i b)
{
    return Bits(TestnBytes(simde_mm512_castsi512_si256(a), simde_mm512_castsi512_si256(b)),
                TestnBytes(simde_mm512_extracti64x4_epi64(a, 1), simde_mm512_extracti64x4_epi64(b, 1)));
}

inline simde__m512i Expand8(uint64_t k)
{
    return simde_mm512_inserti64x4(simde_mm512_castsi256_si512(ExpandBits(static_cast<uint32_t>(k))),
                                   ExpandBits(static_cast<uint32_t>(k >> 32)), 1);
}

}  // namespace avx512_emulation

#undef _mm256_test_epi8_mask
#define _mm256_test_epi8_mask(a, b) (~avx512_emulation::TestnBytes((a), (b)))
#undef _mm256_testn_epi8_mask
#define _mm256_testn_epi8_mask(a, b) avx512_emulation::TestnBytes((a), (b))
#undef _mm512_movepi8_mask
#define _mm512_movepi8_mask(a) avx512_emulation::SignBits8(a)
#undef _mm512_movm_epi8
#define _mm512_movm_epi8(k) avx512_emulation::Expand8(k)
#undef _mm512_test_epi8_mask
#define _mm512_test_epi8_mask(a, b) (~avx512_emulation::Testn8((a), (b)))
#undef _mm512_testn_epi8_mask
#define _mm512_testn_epi8_mask(a, b) avx512_emulation::Testn8((a), (b))
#undef _mm512_mask_shuffle_epi8
#define _mm512_mask_shuffle_epi8(src, k, a, b)                                                                         \
  avx512_emulation::MaskMov8((src), (k), simde_mm512_shuffle_epi8((a), (b)))

#endif
