// SPDX-License-Identifier: BSD-3-Clause
/* The TALVEN half of a program that links libtalven and OpenSSL's
 * libcrypto, both of which have a SHA1: this file sees talven.h's. */
#include <string.h>

#include "sha1_both.h"
#include "talven.h"

int TalvenSideSha1(const unsigned char *data, unsigned int length, unsigned char digest[20])
{
    /* Ours answers 1 for a null digest and 0 when it wrote one;
     * OpenSSL's would hand back a pointer. */
    if (SHA1(data, length, NULL) != 1)
        return 0;
    memset(digest, 0, 20);
    return SHA1(data, length, digest) == 0;
}
