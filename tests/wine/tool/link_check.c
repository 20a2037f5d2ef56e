// SPDX-License-Identifier: BSD-3-Clause
/* A C program built against talven.h and the import library
 * release/libTALVEN.dll.a, as the README shows: it must link, and import
 * the plain export names from TALVEN.dll. */
#include <stdio.h>

#include "talven.h"

int main(void)
{
    const unsigned char abc[3] = {'a', 'b', 'c'};
    unsigned char digest[20];
    char text[41];
    if (SHA1(abc, 3, digest) != 0)
        return 1;
    BinToCHex(text, digest, 20);
    printf("%s %d\n", text, CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0));
    return 0;
}
