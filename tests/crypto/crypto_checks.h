// SPDX-License-Identifier: BSD-3-Clause
// Checks of the crypto exports that both builds run on the same cases: the
// native test through the linked library, the Wine program through
// GetProcAddress on TALVEN.dll. Expected values come from the published
// vectors in crypto_vectors.h, from values the interface fixes, or from
// relations between exports (properties); nothing here is a recorded output.
#ifndef TALVEN_TESTS_CRYPTO_CHECKS_H
#define TALVEN_TESTS_CRYPTO_CHECKS_H

#include "tests/crypto/crypto_checks_cipher.h"
#include "tests/crypto/crypto_checks_text.h"

namespace crypto_checks {

typedef void (*CheckGroup)(const CryptoApi &, Checker &);

struct NamedGroup {
    const char *name;
    CheckGroup run;
};

static const NamedGroup kGroups[] = {
    {"DesKnownAnswers", DesKnownAnswers},
    {"Sha1KnownAnswers", Sha1KnownAnswers},
    {"MacKnownAnswers", MacKnownAnswers},
    {"DesProperties", DesProperties},
    {"MacProperties", MacProperties},
    {"CodecCases", CodecCases},
    {"TextRules", TextRules},
    {"Sha1NullRules", Sha1NullRules},
};

}  // namespace crypto_checks

#endif
