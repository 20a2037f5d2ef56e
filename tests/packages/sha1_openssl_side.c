// SPDX-License-Identifier: BSD-3-Clause
/* The OpenSSL half: this file sees <openssl/sha.h>'s SHA1. */
#include <openssl/sha.h>
#include <string.h>

#include "sha1_both.h"

int OpenSslSideSha1(const unsigned char *data, unsigned int length, unsigned char digest[20])
{
    /* OpenSSL's returns the digest buffer it was given. */
    memset(digest, 0, 20);
    return SHA1(data, length, digest) == digest;
}
