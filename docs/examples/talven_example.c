// SPDX-License-Identifier: BSD-3-Clause
/* talven_example [READER]: the library's first steps. Hashes "abc" with
 * SHA1 (no reader needed), then opens the reader (USB1 unless named), resets
 * the card, selects EF 0101 and reads its first 16 bytes, as the demo card
 * holds them. Exit 0 when every step worked, 1 when the card refused a
 * command, 2 when there is no such reader. Builds on Linux (libtalven) and
 * on Windows (TALVEN.dll) alike. */
#include <stdio.h>

#include "talven.h"

int main(int argc, char **argv)
{
    const char *reader = argc > 1 ? argv[1] : "USB1";
    const unsigned char abc[3] = {'a', 'b', 'c'};
    unsigned char digest[20];
    char text[511];

    SHA1(abc, 3, digest);
    printf("SHA-1 of \"abc\": %s\n", BinToCHex(text, digest, 20));

    int slot = CT_open(reader, TALVEN_OPEN_MODE_SHARE, 0);
    if (slot < 0) {
        printf("no reader %s\n", reader);
        return 2;
    }
    /* Buffers come without a size: an ATR or a response needs 256 bytes. */
    unsigned char atrLength = 0, atr[256];
    int sw = ICC_reset(slot, &atrLength, atr);
    printf("reset: %04X, ATR %s\n", sw, sw == 0x9000 ? BinToCHex(text, atr, atrLength) : "-");

    const unsigned char select[] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01};
    unsigned char response[256];
    int responseLength = 0;
    if (sw == 0x9000)
        sw = ICC_tsi_api(slot, (int)sizeof select, select, &responseLength, response);
    printf("SELECT EF 0101: %04X\n", sw);

    /* ICC_read_file needs length + 1 bytes of room. */
    unsigned char data[16 + 1];
    if (sw == 0x9000) {
        sw = ICC_read_file(slot, 0, 16, data);
        printf("READ BINARY: %04X, %s\n", sw, sw == 0x9000 ? BinToCHex(text, data, 16) : "-");
    }
    CT_close(slot);
    return sw == 0x9000 ? 0 : 1;
}
