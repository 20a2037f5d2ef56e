// SPDX-License-Identifier: BSD-3-Clause
/*
 * TALVEN.dll: host library for the USB card reader that shows itself to the
 * PC as a mass-storage disk.  Every export uses the Win32 standard calling
 * convention (the callee removes its arguments); every argument and result
 * is 32 bits wide on 32-bit Windows.
 *
 * Status words: 0x9000 success, 0xFFFF tunnel or transport failure,
 * otherwise the card's SW1 * 256 + SW2.
 */
#ifndef TALVEN_H
#define TALVEN_H

#if defined(_WIN32) || defined(__CYGWIN__)
#  define TALVEN_CALL __stdcall
#  if defined(TALVEN_BUILD)
#    define TALVEN_API
#  else
#    define TALVEN_API __declspec(dllimport)
#  endif
#else
#  define TALVEN_CALL
#  define TALVEN_API
#endif

/* In ELF builds the library's SHA1 is the symbol talven_SHA1: OpenSSL's
 * libcrypto exports a SHA1 of its own, and a program that links both gets
 * each library's function (callers of ours include this header; callers of
 * OpenSSL's include <openssl/sha.h>, in another source file). */
#if defined(__ELF__) && defined(__GNUC__)
#  define TALVEN_SHA1_SYMBOL __asm__("talven_SHA1")
#else
#  define TALVEN_SHA1_SYMBOL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Open modes for CT_open and GetUsbOpenMode. */
#define TALVEN_OPEN_MODE_SHARE 1
#define TALVEN_OPEN_MODE_PRIVATE 2
#define TALVEN_OPEN_MODE_NONE 16

/* Modes for SingleDES, TripleDES and their text variants. */
#define TALVEN_DES_MODE_ENCIPHER 1
#define TALVEN_DES_MODE_DECIPHER 2

/* Reader slots. */
TALVEN_API int TALVEN_CALL CT_open(const char *readerName, int mode, int reserved);
TALVEN_API int TALVEN_CALL CT_close(int slot);
TALVEN_API int TALVEN_CALL GetUsbOpenMode(int slot);
TALVEN_API void TALVEN_CALL SetUsbOpenMode(int slot, int reserved);

/* Card operations; response buffers need room for 256 bytes. */
TALVEN_API int TALVEN_CALL ICC_reset(int slot, unsigned char *atrLength, unsigned char *atr);
TALVEN_API int TALVEN_CALL ICC_tsi_api(int slot, int apduLength, const unsigned char *apdu, int *responseLength,
                                       unsigned char *response);
TALVEN_API int TALVEN_CALL ICC_tsi_apiT0(int slot, int apduLength, const unsigned char *apdu, int *responseLength,
                                         unsigned char *response);
TALVEN_API int TALVEN_CALL ICC_read_file(int slot, int offset, int length, unsigned char *buffer);
TALVEN_API int TALVEN_CALL ICC_write_file(int slot, int offset, int length, unsigned char *data);
TALVEN_API int TALVEN_CALL ICC_present(int slot);
TALVEN_API void TALVEN_CALL ICC_set_NAD(int slot, int nodeAddress);

/* Card operations on hexadecimal text; text buffers need room for 511 bytes. */
TALVEN_API int TALVEN_CALL ICC_resetVB(int slot, int *atrTextLength, char *atrText);
TALVEN_API int TALVEN_CALL ICC_tsi_apiVB(int slot, int commandTextLength, char *commandText, int *responseTextLength,
                                         char *responseText);
TALVEN_API int TALVEN_CALL ICC_tsi_apiT0VB(int slot, int commandTextLength, char *commandText, int *responseTextLength,
                                           char *responseText);

/* Hexadecimal codecs.  CHexToBin rewrites text in place. */
TALVEN_API unsigned char *TALVEN_CALL CHexToBin(unsigned char *out, char *text, int length);
TALVEN_API char *TALVEN_CALL BinToCHex(char *out, const unsigned char *bytes, unsigned int length);

/* DES (8-byte key) and two-key triple DES (16-byte key), ECB, 0x80 padding. */
TALVEN_API int TALVEN_CALL SingleDES(int mode, const unsigned char *key, int length, const unsigned char *input,
                                     unsigned char *output);
TALVEN_API int TALVEN_CALL TripleDES(int mode, const unsigned char *key, int length, const unsigned char *input,
                                     unsigned char *output);

/* ISO/IEC 9797-1 MAC algorithms 1 and 3, 4-byte result; 0 or 0x6700. */
TALVEN_API int TALVEN_CALL SingleMAC(const unsigned char *key, const unsigned char *iv, int length,
                                     const unsigned char *data, unsigned char *mac);
TALVEN_API int TALVEN_CALL TripleMAC(const unsigned char *key, const unsigned char *iv, int length,
                                     const unsigned char *data, unsigned char *mac);

/* SHA-1; 0 when the 20-byte digest was written, 1 when digest is null. */
TALVEN_API int TALVEN_CALL SHA1(const unsigned char *data, unsigned int length,
                                unsigned char *digest) TALVEN_SHA1_SYMBOL;

/* Crypto on hexadecimal text. */
TALVEN_API int TALVEN_CALL SHA1VB(char *text, unsigned int textLength, char *digestText);
TALVEN_API int TALVEN_CALL SingleDESVB(int mode, const char *keyText, int reserved, const char *dataText,
                                       char *outText);
TALVEN_API int TALVEN_CALL TripleDESVB(int mode, const char *keyText, int reserved, const char *dataText,
                                       char *outText);
TALVEN_API int TALVEN_CALL SingleMACVB(const char *keyText, const char *ivText, int reserved, const char *dataText,
                                       char *macText);
TALVEN_API int TALVEN_CALL TripleMACVB(const char *keyText, const char *ivText, int reserved, const char *dataText,
                                       char *macText);

#ifdef __cplusplus
}
#endif

#endif /* TALVEN_H */
