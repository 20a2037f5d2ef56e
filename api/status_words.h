// SPDX-License-Identifier: BSD-3-Clause
// The status words this system names, in one table: the library's own
// results (success, its own failure, the MACs' refusal), what the simulated
// card answers, and the meanings the program prints. Card status words and
// their meanings are those of ISO/IEC 7816-4.
#ifndef TALVEN_API_STATUS_WORDS_H
#define TALVEN_API_STATUS_WORDS_H

// X(NAME, VALUE, MEANING): MEANING is null for a family whose SW2 carries a
// count (61 xx, 6C xx), which the program words from the count.
#define TALVEN_STATUS_WORDS(X)                                                                                         \
  X(kSwSuccess, 0x9000, "success")      /* also the DES exports' only result */                                        \
  X(kSwBytesAvailable, 0x6100, nullptr) /* SW2: the bytes waiting for GET RESPONSE */                                  \
  X(kSwMemoryUnchanged, 0x6200, "warning: memory unchanged")                                                           \
  X(kSwDataMayBeCorrupted, 0x6281, "warning: part of the returned data may be corrupted")                              \
  X(kSwEndOfFile, 0x6282, "warning: end of file reached before Le bytes")                                              \
  X(kSwFileDeactivated, 0x6283, "warning: selected file deactivated")                                                  \
  X(kSwFciNotFormatted, 0x6284, "warning: file control information not formatted as expected")                         \
  X(kSwMemoryChanged, 0x6300, "warning: memory changed, no information given")                                         \
  X(kSwExecutionUnchanged, 0x6400, "execution error: memory unchanged")                                                \
  X(kSwExecutionChanged, 0x6500, "execution error: memory changed")                                                    \
  X(kSwMemoryFailure, 0x6581, "memory failure")                                                                        \
  X(kSwWrongLength, 0x6700, "wrong length") /* also the MACs' refusal */                                               \
  X(kSwClaFunctionNotSupported, 0x6800, "function in CLA not supported")                                               \
  X(kSwChannelNotSupported, 0x6881, "logical channel not supported")                                                   \
  X(kSwSecureMessagingNotSupported, 0x6882, "secure messaging not supported")                                          \
  X(kSwCommandNotAllowed, 0x6900, "command not allowed")                                                               \
  X(kSwIncompatibleFileStructure, 0x6981, "command incompatible with file structure")                                  \
  X(kSwSecurityNotSatisfied, 0x6982, "security status not satisfied")                                                  \
  X(kSwAuthenticationBlocked, 0x6983, "authentication method blocked")                                                 \
  X(kSwReferenceDataNotUsable, 0x6984, "reference data not usable")                                                    \
  X(kSwConditionsNotSatisfied, 0x6985, "conditions of use not satisfied")                                              \
  X(kSwNoCurrentEf, 0x6986, "command not allowed (no current EF)")                                                     \
  X(kSwSmObjectsMissing, 0x6987, "expected secure messaging data objects missing")                                     \
  X(kSwSmObjectsIncorrect, 0x6988, "incorrect secure messaging data objects")                                          \
  X(kSwWrongData, 0x6A80, "incorrect parameters in the data field")                                                    \
  X(kSwFunctionNotSupported, 0x6A81, "function not supported")                                                         \
  X(kSwFileNotFound, 0x6A82, "file not found")                                                                         \
  X(kSwRecordNotFound, 0x6A83, "record not found")                                                                     \
  X(kSwNotEnoughRoom, 0x6A84, "not enough memory space in the file")                                                   \
  X(kSwNcInconsistentWithTlv, 0x6A85, "Nc inconsistent with TLV structure")                                            \
  X(kSwWrongP1P2, 0x6A86, "incorrect parameters P1-P2")                                                                \
  X(kSwNcInconsistentWithP1P2, 0x6A87, "Nc inconsistent with parameters P1-P2")                                        \
  X(kSwReferencedDataNotFound, 0x6A88, "referenced data not found")                                                    \
  X(kSwFileExists, 0x6A89, "file already exists")                                                                      \
  X(kSwDfNameExists, 0x6A8A, "DF name already exists")                                                                 \
  X(kSwWrongOffset, 0x6B00, "wrong parameters P1-P2 (offset outside the EF)")                                          \
  X(kSwWrongLe, 0x6C00, nullptr) /* SW2: the Le that fits */                                                           \
  X(kSwInsNotSupported, 0x6D00, "instruction code not supported or invalid")                                           \
  X(kSwClaNotSupported, 0x6E00, "class not supported")                                                                 \
  X(kSwNoPreciseDiagnosis, 0x6F00, "no precise diagnosis")                                                             \
  X(kSwTunnelFailure, 0xFFFF, "reader tunnel or transport failure") /* the library's own */

// NAME is the name declared, which cannot stand in parentheses.
#define TALVEN_STATUS_WORD_CONSTANT(name, value, meaning)                                                              \
  constexpr int name = (value);  // NOLINT(bugprone-macro-parentheses)
TALVEN_STATUS_WORDS(TALVEN_STATUS_WORD_CONSTANT)
#undef TALVEN_STATUS_WORD_CONSTANT

#endif
