// SPDX-License-Identifier: BSD-3-Clause
/* Each returns 1 when the SHA1 its file sees behaved as that library's own. */
#ifndef SHA1_BOTH_H
#define SHA1_BOTH_H
int TalvenSideSha1(const unsigned char *data, unsigned int length, unsigned char digest[20]);
int OpenSslSideSha1(const unsigned char *data, unsigned int length, unsigned char digest[20]);
#endif
