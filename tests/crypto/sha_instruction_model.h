// SPDX-License-Identifier: BSD-3-Clause
// A software model of the SHA-1 instructions, after the operation
// descriptions of SHA1RNDS4, SHA1NEXTE, SHA1MSG1 and SHA1MSG2 in the Intel
// 64 and IA-32 Architectures Software Developer's Manual. Lane 3 is bits
// 127:96. Lets the round structure of the SHA-extension path run on any
// processor.
#ifndef TALVEN_TESTS_CRYPTO_SHA_INSTRUCTION_MODEL_H
#define TALVEN_TESTS_CRYPTO_SHA_INSTRUCTION_MODEL_H

#include <cstdint>

struct ShaInstructionModel {
    struct V {
        uint32_t lane[4];  // lane[3] = bits 127:96
    };
    static uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
    static V Load(const uint8_t *p)
    {
        V v;
        for (int i = 0; i < 4; ++i)
            v.lane[3 - i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) |
                (uint32_t(p[4 * i + 2]) << 8) | p[4 * i + 3];
        return v;
    }
    static V Add(V a, V b)
    {
        for (int i = 0; i < 4; ++i)
            a.lane[i] += b.lane[i];
        return a;
    }
    static V Xor(V a, V b)
    {
        for (int i = 0; i < 4; ++i)
            a.lane[i] ^= b.lane[i];
        return a;
    }
    static V Nexte(V a, V b)
    {
        b.lane[3] += Rol(a.lane[3], 30);
        return b;
    }
    static V Msg1(V a, V b)
    {
        const uint32_t w0 = a.lane[3], w1 = a.lane[2], w2 = a.lane[1], w3 = a.lane[0], w4 = b.lane[3], w5 = b.lane[2];
        return V{{w5 ^ w3, w4 ^ w2, w3 ^ w1, w2 ^ w0}};
    }
    static V Msg2(V a, V b)
    {
        const uint32_t w13 = b.lane[2], w14 = b.lane[1], w15 = b.lane[0];
        const uint32_t w16 = Rol(a.lane[3] ^ w13, 1), w17 = Rol(a.lane[2] ^ w14, 1), w18 = Rol(a.lane[1] ^ w15, 1);
        const uint32_t w19 = Rol(a.lane[0] ^ w16, 1);
        return V{{w19, w18, w17, w16}};
    }
    template <int F>
    static V Rnds4(V abcd, V e)
    {
        static const uint32_t k[4] = {0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xca62c1d6u};
        auto f = [](uint32_t b, uint32_t c, uint32_t d) -> uint32_t {
            switch (F) {
            case 0: return (b & c) ^ (~b & d);
            case 2: return (b & c) ^ (b & d) ^ (c & d);
            default: return b ^ c ^ d;
            }
        };
        uint32_t A = abcd.lane[3], B = abcd.lane[2], C = abcd.lane[1], D = abcd.lane[0], E = 0;
        const uint32_t w[4] = {e.lane[3], e.lane[2], e.lane[1], e.lane[0]};
        for (int i = 0; i < 4; ++i) {
            // Round 0 takes W0 + E ready-made from lane 3.
            const uint32_t a = f(B, C, D) + Rol(A, 5) + w[i] + (i == 0 ? 0 : E) + k[F];
            E = D;
            D = C;
            C = Rol(B, 30);
            B = A;
            A = a;
        }
        return V{{D, C, B, A}};
    }
    static void FromState(const uint32_t *s, V &abcd, V &e)
    {
        abcd = V{{s[3], s[2], s[1], s[0]}};
        e = V{{0, 0, 0, s[4]}};
    }
    static void ToState(V abcd, V e, uint32_t *s)
    {
        s[0] = abcd.lane[3];
        s[1] = abcd.lane[2];
        s[2] = abcd.lane[1];
        s[3] = abcd.lane[0];
        s[4] = e.lane[3];
    }
};

#endif
