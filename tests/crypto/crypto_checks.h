// Checks of the crypto exports that both builds run on the same cases: the
// native test through the linked library, the Wine program through
// GetProcAddress on TALVEN.dll. Expected values come from the published
// vectors in crypto_vectors.h, from values the interface fixes, or from
// relations between exports (properties); nothing here is a recorded output.
#ifndef TALVEN_TESTS_CRYPTO_CHECKS_H
#define TALVEN_TESTS_CRYPTO_CHECKS_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/talven.h"
#include "tests/crypto/crypto_vectors.h"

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

  void Fail(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ++failures;
    report(context, message);
  }
  void Equal(const std::string &got, const std::string &want, const char *what) {
    if (got != want) Fail("%s: got \"%s\", want \"%s\"", what, got.c_str(), want.c_str());
  }
  void EqualInt(long got, long want, const char *what) {
    if (got != want) Fail("%s: got 0x%lX, want 0x%lX", what, got, want);
  }
};

inline Bytes FromHex(const char *hex) {
  Bytes out;
  int hi = -1;
  for (; *hex; ++hex) {
    int c = static_cast<unsigned char>(*hex), v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (hi < 0) hi = v;
    else out.push_back(uint8_t(hi * 16 + v)), hi = -1;
  }
  return out;
}

inline std::string ToHex(const uint8_t *p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
  return s;
}
inline std::string ToHex(const Bytes &b) { return ToHex(b.data(), b.size()); }

// Small deterministic generator for property inputs.
struct Rng {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  Bytes Fill(size_t n) {
    Bytes b(n);
    for (auto &x : b) x = uint8_t(Next() >> 24);
    return b;
  }
};

inline size_t Padded(size_t n) { return n == 0 ? 0 : (n + 7) / 8 * 8; }

// Calls a DES export on a fresh output buffer with a sentinel tail and
// returns the bytes it wrote; flags a write past the padded length.
inline Bytes RunDes(Checker &c, int(TALVEN_CALL *fn)(int, const unsigned char *, int, const unsigned char *,
                                                    unsigned char *),
                    int mode, const Bytes &key, const Bytes &in, size_t expectWritten) {
  Bytes out(expectWritten + 16, 0xA5);
  int rc = fn(mode, key.data(), int(in.size()), in.data(), out.data());
  if (rc != 0x9000) c.Fail("DES export returned 0x%X", rc);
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
inline Bytes Block(const CryptoApi &api, int mode, const uint8_t *key, const uint8_t *in) {
  Bytes out(8);
  api.SingleDES(mode, key, 8, in, out.data());
  return out;
}

inline void DesKnownAnswers(const CryptoApi &api, Checker &c) {
  for (const DesVector &v : kDesVectors) {
    Bytes key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
    c.Equal(ToHex(RunDes(c, api.SingleDES, 1, key, plain, 8)), v.cipher, v.source);
    c.Equal(ToHex(RunDes(c, api.SingleDES, 2, key, cipher, 8)), v.plain, v.source);
    // Keying option 3 of SP 800-20 (all keys equal) is two-key triple DES
    // with K2 = K1.
    Bytes key2 = key;
    key2.insert(key2.end(), key.begin(), key.end());
    c.Equal(ToHex(RunDes(c, api.TripleDES, 1, key2, plain, 8)), v.cipher, v.source);
    c.Equal(ToHex(RunDes(c, api.TripleDES, 2, key2, cipher, 8)), v.plain, v.source);
  }
}

inline std::string Repeat(const Sha1Vector &v) {
  std::string m;
  for (unsigned i = 0; i < v.repeat; ++i) m += v.message;
  return m;
}

inline void Sha1KnownAnswers(const CryptoApi &api, Checker &c) {
  for (const Sha1Vector &v : kSha1Vectors) {
    std::string m = Repeat(v);
    uint8_t digest[20];
    c.EqualInt(api.SHA1(reinterpret_cast<const uint8_t *>(m.data()), unsigned(m.size()), digest), 0, v.source);
    c.Equal(ToHex(digest, 20), v.digest, v.source);
    // The text variant on the message's hexadecimal text, in lower case.
    std::string text = ToHex(reinterpret_cast<const uint8_t *>(m.data()), m.size());
    for (char &ch : text) ch = char(ch >= 'A' && ch <= 'F' ? ch - 'A' + 'a' : ch);
    char digestText[41];
    c.EqualInt(api.SHA1VB(&text[0], unsigned(text.size()), digestText), 1, v.source);
    c.Equal(digestText, v.digest, v.source);
  }
}

inline void MacKnownAnswers(const CryptoApi &api, Checker &c) {
  for (const MacVector &v : kMacVectors) {
    Bytes key = FromHex(v.key), iv = FromHex(v.iv), data = FromHex(v.data);
    uint8_t mac[8];
    std::memset(mac, 0xA5, sizeof mac);
    c.EqualInt(api.SingleMAC(key.data(), iv.data(), int(data.size()), data.data(), mac), 0, v.source);
    c.Equal(ToHex(mac, 8), std::string(v.mac) + "A5A5A5A5", v.source);
    Bytes key2 = key;
    key2.insert(key2.end(), key.begin(), key.end());
    c.EqualInt(api.TripleMAC(key2.data(), iv.data(), int(data.size()), data.data(), mac), 0, v.source);
    c.Equal(ToHex(mac, 4), v.mac, v.source);
    char macText[16];
    std::string dataText = ToHex(data);
    c.EqualInt(api.SingleMACVB(v.key, v.iv, 0, dataText.c_str(), macText), 0x9000, v.source);
    c.Equal(macText, v.mac, v.source);
  }
}

// ECB properties on lengths 0..70 and random keys: padding, round trip,
// triple DES with K2 = K1 and as its EDE composition, in place, parity
// bits, the mode byte.
inline void DesProperties(const CryptoApi &api, Checker &c) {
  Rng rng{0x2545F491u};
  for (size_t n = 0; n <= 70; ++n) {
    char what[64];
    snprintf(what, sizeof what, "ECB length %lu", (unsigned long)n);
    Bytes key = rng.Fill(8), key3 = rng.Fill(16), in = rng.Fill(n);
    const size_t padded = Padded(n);
    Bytes padIn = in;
    if (n % 8) {
      padIn.push_back(0x80);
      padIn.resize(padded, 0);
    }
    Bytes enc = RunDes(c, api.SingleDES, 1, key, in, padded);
    Bytes single(padded);
    for (size_t b = 0; b < padded; b += 8) {
      Bytes e = Block(api, 1, key.data(), &padIn[b]);
      std::memcpy(&single[b], e.data(), 8);
    }
    c.Equal(ToHex(enc), ToHex(single), what);  // blocks on their own
    c.Equal(ToHex(RunDes(c, api.SingleDES, 2, key, enc, padded)), ToHex(padIn), what);
    c.Equal(ToHex(RunDes(c, api.SingleDES, 0x101, key, in, padded)), ToHex(enc), what);
    Bytes parity = key;
    for (auto &x : parity) x ^= 1;
    c.Equal(ToHex(RunDes(c, api.SingleDES, 1, parity, in, padded)), ToHex(enc), what);
    Bytes kk = key;
    kk.insert(kk.end(), key.begin(), key.end());
    c.Equal(ToHex(RunDes(c, api.TripleDES, 1, kk, in, padded)), ToHex(enc), what);
    c.Equal(ToHex(RunDes(c, api.TripleDES, 2, kk, in, padded)), ToHex(RunDes(c, api.SingleDES, 2, key, in, padded)),
            what);

    Bytes tenc = RunDes(c, api.TripleDES, 1, key3, in, padded), ede(padded), ded(padded);
    for (size_t b = 0; b < padded; b += 8) {
      Bytes x = Block(api, 1, &key3[0], &padIn[b]);
      x = Block(api, 2, &key3[8], x.data());
      x = Block(api, 1, &key3[0], x.data());
      std::memcpy(&ede[b], x.data(), 8);
      Bytes y = Block(api, 2, &key3[0], &padIn[b]);
      y = Block(api, 1, &key3[8], y.data());
      y = Block(api, 2, &key3[0], y.data());
      std::memcpy(&ded[b], y.data(), 8);
    }
    c.Equal(ToHex(tenc), ToHex(ede), what);
    c.Equal(ToHex(RunDes(c, api.TripleDES, 2, key3, in, padded)), ToHex(ded), what);
    c.Equal(ToHex(RunDes(c, api.TripleDES, 0x202, key3, tenc, padded)), ToHex(padIn), what);

    // In place: the buffer holds the input and receives the padded output.
    Bytes buf = in;
    buf.resize(padded + 8, 0x5A);
    api.TripleDES(1, key3.data(), int(n), buf.data(), buf.data());
    c.Equal(ToHex(buf.data(), padded), ToHex(tenc), what);
    // Output overlapping the input three bytes further on.
    Bytes shifted(padded + 16, 0);
    if (n) std::memcpy(&shifted[0], in.data(), n);
    api.SingleDES(1, key.data(), int(n), shifted.data(), shifted.data() + 3);
    c.Equal(ToHex(shifted.data() + 3, padded), ToHex(enc), what);
  }
  // Modes other than 1 and 2, and lengths of 0 or less, write nothing.
  Bytes key = rng.Fill(16), in = rng.Fill(16);
  const int modes[] = {0, 3, 0x100, 0xFF};
  for (int mode : modes) {
    RunDes(c, api.SingleDES, mode, key, in, 0);
    RunDes(c, api.TripleDES, mode, key, in, 0);
  }
  Bytes out(16, 0xA5);
  c.EqualInt(api.SingleDES(1, key.data(), -8, in.data(), out.data()), 0x9000, "negative length");
  c.EqualInt(api.TripleDES(2, key.data(), 0, in.data(), out.data()), 0x9000, "zero length");
  c.Equal(ToHex(out), ToHex(Bytes(16, 0xA5)), "untouched");
}

// H of the chaining with the single-DES export, from the interface's steps.
inline Bytes ChainWithDes(const CryptoApi &api, const uint8_t *key, const Bytes &iv, const Bytes &data) {
  Bytes padded = data;
  padded.push_back(0x80);
  while (padded.size() % 8) padded.push_back(0);
  Bytes h = iv;
  for (size_t b = 0; b < padded.size(); b += 8) {
    for (int i = 0; i < 8; ++i) h[i] ^= padded[b + i];
    h = Block(api, 1, key, h.data());
  }
  return h;
}

inline void MacProperties(const CryptoApi &api, Checker &c) {
  Rng rng{0x9E3779B9u};
  const size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 255, 1023, 1024};
  for (size_t n : lengths) {
    char what[64];
    snprintf(what, sizeof what, "MAC length %lu", (unsigned long)n);
    Bytes key = rng.Fill(16), iv = rng.Fill(8), data = rng.Fill(n);
    Bytes h = ChainWithDes(api, key.data(), iv, data);
    uint8_t mac[8];
    std::memset(mac, 0xA5, sizeof mac);
    c.EqualInt(api.SingleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0, what);
    c.Equal(ToHex(mac, 8), ToHex(h.data(), 4) + "A5A5A5A5", what);
    Bytes retail = Block(api, 2, &key[8], h.data());
    retail = Block(api, 1, &key[0], retail.data());
    c.EqualInt(api.TripleMAC(key.data(), iv.data(), int(n), data.data(), mac), 0, what);
    c.Equal(ToHex(mac, 8), ToHex(retail.data(), 4) + "A5A5A5A5", what);
    Bytes kk(key.begin(), key.begin() + 8);
    kk.insert(kk.end(), key.begin(), key.begin() + 8);
    c.EqualInt(api.TripleMAC(kk.data(), iv.data(), int(n), data.data(), mac), 0, what);
    c.Equal(ToHex(mac, 4), ToHex(h.data(), 4), what);
    // The text variants on the same bytes.
    char macText[16];
    std::string keyText = ToHex(key), ivText = ToHex(iv), dataText = ToHex(data);
    c.EqualInt(api.TripleMACVB(keyText.c_str(), ivText.c_str(), 0, dataText.c_str(), macText), 0x9000, what);
    c.Equal(macText, ToHex(retail.data(), 4), what);
    c.EqualInt(api.SingleMACVB(keyText.substr(0, 16).c_str(), ivText.c_str(), 0, dataText.c_str(), macText), 0x9000,
               what);
    c.Equal(macText, ToHex(h.data(), 4), what);
  }
  // Too long or negative: 0x6700, the MAC area untouched.
  Bytes key = rng.Fill(16), iv = rng.Fill(8), data = rng.Fill(1025);
  const int bad[] = {1025, 4096, -1, -1024};
  for (int n : bad) {
    uint8_t mac[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    c.EqualInt(api.SingleMAC(key.data(), iv.data(), n, data.data(), mac), 0x6700, "SingleMAC refused length");
    c.EqualInt(api.TripleMAC(key.data(), iv.data(), n, data.data(), mac), 0x6700, "TripleMAC refused length");
    c.Equal(ToHex(mac, 4), "A5A5A5A5", "refused MAC untouched");
  }
  // A zero byte inside the data is data: changing what follows it in the
  // block changes the MAC.
  Bytes z = FromHex("11 00 22 33"), z2 = FromHex("11 00 22 34");
  uint8_t m1[4], m2[4];
  api.SingleMAC(key.data(), iv.data(), 4, z.data(), m1);
  api.SingleMAC(key.data(), iv.data(), 4, z2.data(), m2);
  if (std::memcmp(m1, m2, 4) == 0) c.Fail("bytes after a zero byte do not enter the MAC");
}

// Decoder and encoder cases that the interface spells out.
struct DecodeCase {
  const char *name;
  const char *text;  // length bytes, may hold zero bytes
  int length;
  const char *bytes;     // expected output, hex, before the terminating zero
  const char *textAfter; // expected text buffer afterwards (length bytes)
};

inline void CodecCases(const CryptoApi &api, Checker &c) {
  static const DecodeCase cases[] = {
      {"mixed case", "0A1b", 4, "0A1B", "0A1b"},
      {"space dropped", "AB CD", 5, "ABCD", "ABCD\0"},
      {"lone last digit", "ABC", 3, "AB0C", "ABC"},
      {"0x prefix", "0x1F", 4, "010F", "01F\0"},
      {"zero byte inside", "12\0" "34", 5, "1234", "1234\0"},
      {"no digits", "xyz!", 4, "", "\0\0\0\0"},
      {"high bytes", "\xC1" "A\xFF" "B", 4, "AB", "AB\0\0"},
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
    if (api.CHexToBin(out, text, k.length) != out) c.Fail("%s: CHexToBin result is not out", k.name);
    c.Equal(ToHex(out, want.size() + 2), ToHex(want) + "00A5", k.name);
    size_t n = k.length > 0 ? size_t(k.length) : 2;
    if (std::memcmp(text, k.textAfter, n) != 0) c.Fail("%s: text afterwards differs", k.name);
  }
  char hex[16];
  std::memset(hex, 'Z', sizeof hex);
  const uint8_t bytes[] = {0x00, 0x9F, 0xA0};
  if (api.BinToCHex(hex, bytes, 3) != hex) c.Fail("BinToCHex result is not out");
  c.Equal(std::string(hex, 8), std::string("009FA0\0Z", 8), "BinToCHex");
  api.BinToCHex(hex, bytes, 0);
  c.Equal(std::string(hex, 2), std::string("\0" "0", 2), "BinToCHex length 0");
  // Every byte value round trips.
  uint8_t all[256], back[257];
  char allText[513];
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  api.BinToCHex(allText, all, 256);
  api.CHexToBin(back, allText, 512);
  c.Equal(ToHex(back, 257), ToHex(all, 256) + "00", "round trip of every byte");
}

// The three text rules where they differ.
inline void TextRules(const CryptoApi &api, Checker &c) {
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

// The SHA1 export's null rules.
inline void Sha1NullRules(const CryptoApi &api, Checker &c) {
  uint8_t digest[20];
  c.EqualInt(api.SHA1(reinterpret_cast<const uint8_t *>("abc"), 3, nullptr), 1, "null digest");
  c.EqualInt(api.SHA1(nullptr, 100, digest), 0, "null data");
  c.Equal(ToHex(digest, 20), kSha1Vectors[0].digest, "null data digest");
  c.EqualInt(api.SHA1(reinterpret_cast<const uint8_t *>(""), 0, digest), 0, "length 0");
  c.Equal(ToHex(digest, 20), kSha1Vectors[0].digest, "length 0 digest");
}

typedef void (*CheckGroup)(const CryptoApi &, Checker &);

struct NamedGroup {
  const char *name;
  CheckGroup run;
};

static const NamedGroup kGroups[] = {
    {"DesKnownAnswers", DesKnownAnswers}, {"Sha1KnownAnswers", Sha1KnownAnswers},
    {"MacKnownAnswers", MacKnownAnswers}, {"DesProperties", DesProperties},
    {"MacProperties", MacProperties},     {"CodecCases", CodecCases},
    {"TextRules", TextRules},             {"Sha1NullRules", Sha1NullRules},
};

}  // namespace crypto_checks

#endif
