// SPDX-License-Identifier: BSD-3-Clause
/* sha1_both: calls the SHA1 of libtalven and the SHA1 of libcrypto from one
 * program and checks that each call reached its own library: the results
 * differ in type, and both digests are the FIPS 180 one of "abc". */
#include <stdio.h>
#include <string.h>

#include "sha1_both.h"

static const unsigned char kAbcDigest[20] = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                             0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};

int main(void)
{
    const unsigned char abc[3] = {'a', 'b', 'c'};
    unsigned char ours[20], theirs[20];
    const int talvenOk = TalvenSideSha1(abc, 3, ours) && memcmp(ours, kAbcDigest, 20) == 0;
    const int opensslOk = OpenSslSideSha1(abc, 3, theirs) && memcmp(theirs, kAbcDigest, 20) == 0;
    printf("talven SHA1: %s\nOpenSSL SHA1: %s\n", talvenOk ? "ok" : "WRONG", opensslOk ? "ok" : "WRONG");
    return talvenOk && opensslOk ? 0 : 1;
}
