// SPDX-License-Identifier: BSD-3-Clause
// The crypto exports of the native library as a CryptoApi table.
#ifndef TALVEN_TESTS_CRYPTO_NATIVE_API_H
#define TALVEN_TESTS_CRYPTO_NATIVE_API_H

#include "tests/crypto/crypto_checks.h"

inline CryptoApi NativeCryptoApi()
{
    CryptoApi api;
    api.CHexToBin = CHexToBin;
    api.BinToCHex = BinToCHex;
    api.SingleDES = SingleDES;
    api.TripleDES = TripleDES;
    api.SingleMAC = SingleMAC;
    api.TripleMAC = TripleMAC;
    api.SHA1 = SHA1;
    api.SHA1VB = SHA1VB;
    api.SingleDESVB = SingleDESVB;
    api.TripleDESVB = TripleDESVB;
    api.SingleMACVB = SingleMACVB;
    api.TripleMACVB = TripleMACVB;
    return api;
}

#endif
