// SPDX-License-Identifier: BSD-3-Clause
// What the shared crypto checks are built on: the table of export pointers,
// the failure collector and small helpers.
#ifndef TALVEN_TESTS_CRYPTO_CHECKS_BASE_H
#define TALVEN_TESTS_CRYPTO_CHECKS_BASE_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/talven.h"

struct CryptoApi {
    unsigned char *(TALVEN_CALL *CHexToBin)(unsigned char *, char *, int);
    char *(TALVEN_CALL *BinToCHex)(char *, const unsigned char *, unsigned int);
    int(TALVEN_CALL *SingleDES)(int, const unsigned char *, int, const unsigned char *, unsigned char *);
    int(TALVEN_CALL *TripleDES)(int, const unsigned char *, int, const unsigned char *, unsigned char *);
    int(TALVEN_CALL *SingleMAC)(const unsigned char *, const unsigned char *, int, const unsigned char *,
                                unsigned char *);
    int(TALVEN_CALL *TripleMAC)(const unsigned char *, const unsigned char *, int, const unsigned char *,
                                unsigned char *);
    int(TALVEN_CALL *SHA1)(const unsigned char *, unsigned int, unsigned char *);
    int(TALVEN_CALL *SHA1VB)(char *, unsigned int, char *);
    int(TALVEN_CALL *SingleDESVB)(int, const char *, int, const char *, char *);
    int(TALVEN_CALL *TripleDESVB)(int, const char *, int, const char *, char *);
    int(TALVEN_CALL *SingleMACVB)(const char *, const char *, int, const char *, char *);
    int(TALVEN_CALL *TripleMACVB)(const char *, const char *, int, const char *, char *);
};

namespace crypto_checks {

typedef std::vector<uint8_t> Bytes;

// Collects failures; report() is called once per failed check.
struct Checker {
    void (*report)(void *context, const char *message);
    void *context;
    int failures = 0;

    void Fail(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char message[512];
        va_list args;
        va_start(args, format);
        vsnprintf(message, sizeof message, format, args);
        va_end(args);
        ++failures;
        report(context, message);
    }
    void Equal(const std::string &got, const std::string &want, const char *what)
    {
        if (got != want)
            Fail("%s: got \"%s\", want \"%s\"", what, got.c_str(), want.c_str());
    }
    void EqualInt(long got, long want, const char *what)
    {
        if (got != want)
            Fail("%s: got 0x%lX, want 0x%lX", what, got, want);
    }
};

inline Bytes FromHex(const char *hex)
{
    Bytes out;
    int hi = -1;
    for (; *hex; ++hex) {
        int c = static_cast<unsigned char>(*hex), v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (hi < 0)
            hi = v;
        else
            out.push_back(uint8_t(hi * 16 + v)), hi = -1;
    }
    return out;
}

inline std::string ToHex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}
inline std::string ToHex(const Bytes &b) { return ToHex(b.data(), b.size()); }

// Small deterministic generator for property inputs.
struct Rng {
    uint32_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    Bytes Fill(size_t n)
    {
        Bytes b(n);
        for (auto &x : b)
            x = uint8_t(Next() >> 24);
        return b;
    }
};

inline size_t Padded(size_t n) { return n == 0 ? 0 : (n + 7) / 8 * 8; }

// Calls a DES export on a fresh output buffer with a sentinel tail and
// returns the bytes it wrote; flags a write past the padded length.
inline Bytes RunDes(Checker &c,
                    int(TALVEN_CALL *fn)(int, const unsigned char *, int, const unsigned char *, unsigned char *),
                    int mode, const Bytes &key, const Bytes &in, size_t expectWritten)
{
    Bytes out(expectWritten + 16, 0xA5);
    int rc = fn(mode, key.data(), int(in.size()), in.data(), out.data());
    if (rc != 0x9000)
        c.Fail("DES export returned 0x%X", rc);
    for (size_t i = expectWritten; i < out.size(); ++i)
        if (out[i] != 0xA5) {
            c.Fail("DES export wrote past %lu bytes (length %lu, mode 0x%X)", (unsigned long)expectWritten,
                   (unsigned long)in.size(), unsigned(mode));
            break;
        }
    out.resize(expectWritten);
    return out;
}

// ECB of one 8-byte block with the single-DES export.
inline Bytes Block(const CryptoApi &api, int mode, const uint8_t *key, const uint8_t *in)
{
    Bytes out(8);
    api.SingleDES(mode, key, 8, in, out.data());
    return out;
}

}  // namespace crypto_checks

#endif
