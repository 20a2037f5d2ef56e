// SPDX-License-Identifier: BSD-3-Clause
// Published known-answer vectors for the crypto exports, shared by the
// native tests and the Wine program. Hex strings; spaces are ignored.
#ifndef TALVEN_TESTS_CRYPTO_VECTORS_H
#define TALVEN_TESTS_CRYPTO_VECTORS_H

struct DesVector {
    const char *source;
    const char *key;
    const char *plain;
    const char *cipher;
};

// DES, single 8-byte blocks.
static const DesVector kDesVectors[] = {
    // NIST SP 800-20, Table 1: variable plaintext known answer test, key 01..01.
    {"SP 800-20 T1 #1", "0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"SP 800-20 T1 #2", "0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"SP 800-20 T1 #3", "0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"SP 800-20 T1 #4", "0101010101010101", "1000000000000000", "4BD388FF6CD81D4F"},
    {"SP 800-20 T1 #5", "0101010101010101", "0800000000000000", "20B9E767B2FB1456"},
    {"SP 800-20 T1 #6", "0101010101010101", "0400000000000000", "55579380D77138EF"},
    {"SP 800-20 T1 #7", "0101010101010101", "0200000000000000", "6CC5DEFAAF04512F"},
    {"SP 800-20 T1 #8", "0101010101010101", "0100000000000000", "0D9F279BA5D87260"},
    {"SP 800-20 T1 #64", "0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    // NIST SP 800-20, Table 2: variable key known answer test, plaintext 0.
    {"SP 800-20 T2 #1", "8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"SP 800-20 T2 #2", "4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"SP 800-20 T2 #3", "2001010101010101", "0000000000000000", "7AD16FFB79C45926"},
    {"SP 800-20 T2 #4", "1001010101010101", "0000000000000000", "D3746294CA6A6CF3"},
    {"SP 800-20 T2 #5", "0801010101010101", "0000000000000000", "809F5F873C1FD761"},
    {"SP 800-20 T2 #6", "0401010101010101", "0000000000000000", "C02FAFFEC989D1FC"},
    {"SP 800-20 T2 #7", "0201010101010101", "0000000000000000", "4615AA1D33E72F10"},
    // NIST SP 800-20, Table 3: permutation operation known answer test.
    {"SP 800-20 T3 #1", "1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"SP 800-20 T3 #2", "1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
    {"SP 800-20 T3 #3", "10071034C8980120", "0000000000000000", "83BC8EF3A6570183"},
    {"SP 800-20 T3 #4", "1046103489988020", "0000000000000000", "DF725DCAD94EA2E9"},
    // NIST SP 800-20, Table 4: substitution table known answer test.
    {"SP 800-20 T4 #1", "7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"SP 800-20 T4 #2", "0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"SP 800-20 T4 #3", "07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"SP 800-20 T4 #4", "3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"SP 800-20 T4 #5", "04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
    {"SP 800-20 T4 #6", "0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
    {"SP 800-20 T4 #7", "0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
    {"SP 800-20 T4 #8", "43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
    {"SP 800-20 T4 #9", "07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
    // FIPS 81, Appendix B, ECB example: "Now is the time for all ".
    {"FIPS 81 ECB 1", "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"FIPS 81 ECB 2", "0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"FIPS 81 ECB 3", "0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
};

struct Sha1Vector {
    const char *source;
    const char *message;  // text, repeated `repeat` times
    unsigned repeat;
    const char *digest;
};

static const Sha1Vector kSha1Vectors[] = {
    {"NIST CAVP SHA1ShortMsg Len = 0", "", 1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {"FIPS 180-1 App. A / RFC 3174 TEST1", "abc", 1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    // 56 bytes: the length field no longer fits the last block.
    {"FIPS 180-1 App. B / RFC 3174 TEST2", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
    {"FIPS 180-1 App. C / RFC 3174 TEST3", "a", 1000000, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    {"RFC 3174 TEST4", "0123456701234567012345670123456701234567012345670123456701234567", 10,
     "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452"},
};

// MAC algorithm 1 on a single block is one DES encipherment of
// (padded data XOR iv); these pick data and iv so that the block is a
// plaintext of the DES table above, so the MAC is the first four bytes of
// that published ciphertext.
struct MacVector {
    const char *source;
    const char *key;
    const char *iv;
    const char *data;
    const char *mac;
};

static const MacVector kMacVectors[] = {
    // 80 00 .. 00 XOR 0 = SP 800-20 T1 #1 plaintext.
    {"SP 800-20 T1 #1, empty data", "0101010101010101", "0000000000000000", "", "95F8A5E5"},
    // 80 00 .. 00 XOR 80 .. 01 = T1 #64 plaintext.
    {"SP 800-20 T1 #64, empty data", "0101010101010101", "8000000000000001", "", "166B40B4"},
    // "Now is " + 80, XOR iv ..F4 = "Now is t".
    {"FIPS 81 ECB 1, 7 bytes", "0123456789ABCDEF", "00000000000000F4", "4E6F7720697320", "3FA40E8A"},
    // 01 A1 D6 D0 80 00 00 00 XOR iv = T4 #1 plaintext.
    {"SP 800-20 T4 #1, 4 bytes", "7CA110454A1A6E57", "00000000B9776742", "01A1D6D0", "690F5B0D"},
};

#endif
