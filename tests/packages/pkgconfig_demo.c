// SPDX-License-Identifier: BSD-3-Clause
/* Built with "pkg-config --cflags --libs talven" against the installed
 * packages: hashes "abc" and prints the digest through the library's codec.
 * It opens no reader: a test must never reach the host's devices. */
#include <stdio.h>

#include "talven.h"

int main(void)
{
    const unsigned char abc[3] = {'a', 'b', 'c'};
    unsigned char digest[20];
    char text[41];
    if (SHA1(abc, 3, digest) != 0)
        return 1;
    puts(BinToCHex(text, digest, 20));
    return 0;
}
