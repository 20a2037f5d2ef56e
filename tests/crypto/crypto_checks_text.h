// SPDX-License-Identifier: BSD-3-Clause
// Shared checks of the hexadecimal codecs and of the text rules of the
// crypto text entry points.
#ifndef TALVEN_TESTS_CRYPTO_CHECKS_TEXT_H
#define TALVEN_TESTS_CRYPTO_CHECKS_TEXT_H

#include "tests/crypto/crypto_checks_base.h"
#include "tests/crypto/crypto_vectors.h"

namespace crypto_checks {

// Decoder and encoder cases that the interface spells out.
struct DecodeCase {
    const char *name;
    const char *text;  // length bytes, may hold zero bytes
    int length;
    const char *bytes;      // expected output, hex, before the terminating zero
    const char *textAfter;  // expected text buffer afterwards (length bytes)
};

inline void CodecCases(const CryptoApi &api, Checker &c)
{
    static const DecodeCase cases[] = {
        {"mixed case", "0A1b", 4, "0A1B", "0A1b"},
        {"space dropped", "AB CD", 5, "ABCD", "ABCD\0"},
        {"lone last digit", "ABC", 3, "AB0C", "ABC"},
        {"0x prefix", "0x1F", 4, "010F", "01F\0"},
        {"zero byte inside",
         "12\0"
         "34",
         5, "1234", "1234\0"},
        {"no digits", "xyz!", 4, "", "\0\0\0\0"},
        {"high bytes",
         "\xC1"
         "A\xFF"
         "B",
         4, "AB", "AB\0\0"},
        {"length 0", "AB", 0, "", "AB"},
        {"negative length", "AB", -3, "", "AB"},
    };
    for (const DecodeCase &k : cases) {
        char text[16];
        std::memset(text, 0, sizeof text);
        std::memcpy(text, k.text, k.length > 0 ? size_t(k.length) : 2);
        uint8_t out[16];
        std::memset(out, 0xA5, sizeof out);
        Bytes want = FromHex(k.bytes);
        if (api.CHexToBin(out, text, k.length) != out)
            c.Fail("%s: CHexToBin result is not out", k.name);
        c.Equal(ToHex(out, want.size() + 2), ToHex(want) + "00A5", k.name);
        size_t n = k.length > 0 ? size_t(k.length) : 2;
        if (std::memcmp(text, k.textAfter, n) != 0)
            c.Fail("%s: text afterwards differs", k.name);
    }
    char hex[16];
    std::memset(hex, 'Z', sizeof hex);
    const uint8_t bytes[] = {0x00, 0x9F, 0xA0};
    if (api.BinToCHex(hex, bytes, 3) != hex)
        c.Fail("BinToCHex result is not out");
    c.Equal(std::string(hex, 8), std::string("009FA0\0Z", 8), "BinToCHex");
    api.BinToCHex(hex, bytes, 0);
    c.Equal(std::string(hex, 2),
            std::string("\0"
                        "0",
                        2),
            "BinToCHex length 0");
    // A null input with an output gives the empty result, whatever the length.
    for (int length : {-1, 0, 1, 5}) {
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        if (api.CHexToBin(out, nullptr, length) != out)
            c.Fail("CHexToBin null text: result is not out");
        c.Equal(ToHex(out, 4), "00EEEEEE", "CHexToBin null text");
        std::memset(hex, 'Z', sizeof hex);
        if (api.BinToCHex(hex, nullptr, unsigned(length)) != hex)
            c.Fail("BinToCHex null bytes: result is not out");
        c.Equal(std::string(hex, 2), std::string("\0Z", 2), "BinToCHex null bytes");
    }
    // Every byte value round trips.
    uint8_t all[256], back[257];
    char allText[513];
    for (int i = 0; i < 256; ++i)
        all[i] = uint8_t(i);
    api.BinToCHex(allText, all, 256);
    api.CHexToBin(back, allText, 512);
    c.Equal(ToHex(back, 257), ToHex(all, 256) + "00", "round trip of every byte");
}

// The three text rules where they differ.
inline void TextRules(const CryptoApi &api, Checker &c)
{
    const char *key = "0123456789ABCDEF";
    const Bytes keyBytes = FromHex(key);
    char out[1100];
    auto desText = [&](int mode, const char *data) {
        std::memset(out, 'Z', sizeof out);
        c.EqualInt(api.SingleDESVB(mode, key, 0x7777, data, out), 0x9000, data);
        return std::string(out);
    };
    auto desBytes = [&](const char *hexBytes) {
        Bytes in = FromHex(hexBytes);
        return ToHex(RunDes(c, api.SingleDES, 1, keyBytes, in, Padded(in.size())));
    };
    // Pairs: one non-digit is taken with the value 16, two refuse the text.
    c.Equal(desText(1, "G5"), desBytes("05"), "G5");
    c.Equal(desText(1, "5G"), desBytes("60"), "5G");
    c.Equal(desText(1, "FG"), desBytes("00"), "FG");
    c.Equal(desText(1, "0123456789abcdef"), desBytes("0123456789ABCDEF"), "lower case");
    c.Equal(desText(1, "0123456789"), desBytes("0123456789"), "5 bytes, one block");
    c.Equal(desText(1, "ABC"), desBytes("AB"), "3 characters");
    c.Equal(desText(1, "0011GG22"), "", "refused pair");
    c.Equal(desText(1, ""), "", "empty data");
    c.Equal(desText(1, "A"), "", "one character");
    c.Equal(desText(0x101, "0011"), desBytes("0011"), "mode 0x101");
    c.Equal(desText(0, "0011"), "", "mode 0");
    c.Equal(desText(3, "0011"), "", "mode 3");
    std::string longText(600, '7');
    c.Equal(desText(1, longText.c_str()), desBytes(longText.substr(0, 512).c_str()), "over 512 characters");
    c.EqualInt(long(desText(2, longText.c_str()).size()), 512, "over 512 characters, length");
    // Deciphering the text variant's output gives back the padded data.
    std::string enc = desText(1, "0011223344");
    c.Equal(desText(2, enc.c_str()), "0011223344800000", "text round trip");
    // A short key text: the missing key bytes are zero.
    char shortOut[64];
    api.SingleDESVB(1, "0123", 0, "0011223344556677", shortOut);
    c.Equal(shortOut, ToHex(RunDes(c, api.SingleDES, 1, FromHex("0123000000000000"), FromHex("0011223344556677"), 8)),
            "short DES key text");
    // Triple DES text equals the byte export.
    const char *key3 = "0123456789ABCDEFFEDCBA9876543210";
    char tout[64];
    api.TripleDESVB(1, key3, 0, "4E6F77206973207468", tout);
    c.Equal(tout, ToHex(RunDes(c, api.TripleDES, 1, FromHex(key3), FromHex("4E6F77206973207468"), 16)), "TripleDESVB");

    // MAC units: no case, non-digits count 0, odd length drops the last one.
    const char *iv = "0000000000000000";
    auto macText = [&](const char *k, const char *v, const char *data) {
        char m[16];
        std::memset(m, 'Z', sizeof m);
        c.EqualInt(api.SingleMACVB(k, v, 0, data, m), 0x9000, data);
        return std::string(m);
    };
    auto macBytes = [&](const char *k, const char *v, const char *hexBytes) {
        Bytes kb = FromHex(k), vb = FromHex(v), d = FromHex(hexBytes);
        uint8_t m[4];
        api.SingleMAC(kb.data(), vb.data(), int(d.size()), d.data(), m);
        return ToHex(m, 4);
    };
    c.Equal(macText(key, iv, "a1B2c3"), macBytes(key, iv, "A1B2C3"), "MAC text case");
    c.Equal(macText(key, iv, "G1 2x3"), macBytes(key, iv, "010203"), "MAC text non-digits");
    c.Equal(macText(key, iv, "A1B2C"), macBytes(key, iv, "A1B2"), "MAC text odd length");
    c.Equal(macText(key, iv, ""), macBytes(key, iv, ""), "MAC text empty");
    c.Equal(macText("0123456789abcdeG", "000000000000000z", "00"), macBytes("0123456789ABCDE0", iv, "00"),
            "MAC key/iv non-digits");
    // Short key and iv texts: never read past their end, missing characters "0".
    c.Equal(macText("0123456789A", "12345", "00"), macBytes("0123456789A00000", "1234500000000000", "00"),
            "MAC short texts");
    // 2048 characters are accepted, 2050 are refused with the empty text.
    std::string data2048(2048, '3'), data2049(2049, '3'), data2050(2050, '3');
    c.Equal(macText(key, iv, data2049.c_str()), macText(key, iv, data2048.c_str()), "2049 characters");
    char m[16];
    std::memset(m, 'Z', sizeof m);
    c.EqualInt(api.SingleMACVB(key, iv, 0, data2050.c_str(), m), 0x6700, "SingleMACVB over-long");
    c.Equal(m, "", "SingleMACVB over-long text");
    std::memset(m, 'Z', sizeof m);
    c.EqualInt(api.TripleMACVB(key3, iv, 0, data2050.c_str(), m), 0x6700, "TripleMACVB over-long");
    c.Equal(m, "", "TripleMACVB over-long text");
    c.EqualInt(long(macText(key, iv, "0A").size()), 8, "MAC text is 8 characters");

    // SHA1VB: an odd textLength leaves the last digit out; non-digits leave
    // zeros where their bytes would be.
    auto sha1Text = [&](std::string text, unsigned length) {
        char d[64];
        std::memset(d, 'Z', sizeof d);
        c.EqualInt(api.SHA1VB(&text[0], length, d), 1, "SHA1VB result");
        return std::string(d);
    };
    auto sha1Bytes = [&](const char *hexBytes) {
        Bytes b = FromHex(hexBytes);
        uint8_t d[20];
        api.SHA1(b.data(), unsigned(b.size()), d);
        return ToHex(d, 20);
    };
    c.Equal(sha1Text("616263", 6), sha1Bytes("616263"), "SHA1VB abc");
    c.Equal(sha1Text("6162634", 7), sha1Bytes("616263"), "SHA1VB odd length");
    c.Equal(sha1Text("61 62 63", 8), sha1Bytes("61626300"), "SHA1VB spaces");
    c.Equal(sha1Text("zz", 2), sha1Bytes("00"), "SHA1VB no digits");
    c.Equal(sha1Text("", 0), sha1Bytes(""), "SHA1VB empty");
}

}  // namespace crypto_checks

#endif
