// SPDX-License-Identifier: BSD-3-Clause
/* version_info FILE...: prints what Windows shows of each file's version
 * resource, one line per file:
 * "name: FileVersion ProductVersion fixed-version OriginalFilename | FileDescription
 * | CompanyName | LegalCopyright". */
#include <stdio.h>
#include <windows.h>

static const char *Field(void *block, const char *name)
{
    char path[64];
    char *value = NULL;
    UINT length = 0;
    snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
    return VerQueryValueA(block, path, (void **)&value, &length) && length > 0 ? value : "(none)";
}

int main(int argc, char **argv)
{
    static char block[8192];
    for (int i = 1; i < argc; ++i) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(argv[i], &ignored);
        VS_FIXEDFILEINFO *fixed = NULL;
        UINT fixedLength = 0;
        if (size == 0 || size > sizeof block || !GetFileVersionInfoA(argv[i], 0, size, block) ||
            !VerQueryValueA(block, "\\", (void **)&fixed, &fixedLength) || fixedLength < sizeof *fixed) {
            printf("%s: no version resource\n", argv[i]);
            return 1;
        }
        printf("%s: %s %s %lu.%lu.%lu.%lu %s | %s | %s | %s\n", argv[i], Field(block, "FileVersion"),
               Field(block, "ProductVersion"), fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
               fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF, Field(block, "OriginalFilename"),
               Field(block, "FileDescription"), Field(block, "CompanyName"), Field(block, "LegalCopyright"));
    }
    return 0;
}
