// SPDX-License-Identifier: BSD-3-Clause
/* An application written against the kit alone: talven.h and kernel32,
 * linked with lib/libTALVEN.dll.a (mingw) or lib/TALVEN.lib (a Microsoft-
 * style linker, without a C runtime or an SDK). Opens USB1, resets the card,
 * selects EF 0101 and reads 16 bytes of it, and hashes "abc". Exit code 0
 * when every step answered 90 00. */
#include "talven.h"

/* The three kernel32 calls used, declared here: no SDK headers needed. */
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long length,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static char g_text[600];

static void Put(const char *text)
{
    unsigned long length = 0, written = 0;
    while (text[length] != '\0')
        ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

/* "name SW [hex]\n", the hex text made by the library's own codec. */
static void Report(const char *name, int sw, const unsigned char *bytes, unsigned int length)
{
    unsigned char word[2];
    word[0] = (unsigned char)(sw >> 8);
    word[1] = (unsigned char)sw;
    Put(name);
    Put(" ");
    Put(BinToCHex(g_text, word, 2));
    if (length > 0) {
        Put(" ");
        Put(BinToCHex(g_text, bytes, length));
    }
    Put("\n");
}

static unsigned char g_atr[256], g_response[256], g_data[256], g_digest[20];

static int Run(void)
{
    static const unsigned char select[] = {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x01, 0x01};
    static const unsigned char abc[] = {'a', 'b', 'c'};
    unsigned char atrLength = 0;
    int responseLength = 0, sw, failures = 0;
    const int slot = CT_open("USB1", TALVEN_OPEN_MODE_SHARE, 0);
    if (slot < 0) {
        Put("no reader\n");
        return 2;
    }
    sw = ICC_reset(slot, &atrLength, g_atr);
    Report("reset", sw, g_atr, atrLength);
    failures += sw != 0x9000;
    sw = ICC_tsi_api(slot, sizeof select, select, &responseLength, g_response);
    Report("select", sw, g_response, (unsigned int)responseLength);
    failures += sw != 0x9000;
    sw = ICC_read_file(slot, 0, 16, g_data);
    Report("read", sw, g_data, 16);
    failures += sw != 0x9000;
    CT_close(slot);
    sw = SHA1(abc, sizeof abc, g_digest) == 0 ? 0x9000 : 0xFFFF;
    Report("sha1", sw, g_digest, sizeof g_digest);
    failures += sw != 0x9000;
    return failures == 0 ? 0 : 1;
}

#if defined(_MSC_VER)
/* Entry point of the build without a C runtime (lld-link /entry:KitEntry). */
void KitEntry(void) { ExitProcess((unsigned int)Run()); }
#else
int main(void) { return Run(); }
#endif
