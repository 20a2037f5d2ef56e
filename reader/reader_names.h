// SPDX-License-Identifier: BSD-3-Clause
// The readers' names and limits, the same for the exports, the inward
// reader API, the command-line program and the PC/SC driver.
//
// Reader n (1..19) has two names. Its display name is "USB" and n in
// decimal ("USB1" .. "USB19"): what people type and read. CT_open takes the
// number from the fourth character alone, '0' + n, so its name for the
// reader is "USB1" .. "USB9", then "USB:" .. "USBC" for 10..19.
#ifndef TALVEN_READER_READER_NAMES_H
#define TALVEN_READER_READER_NAMES_H

#include <stddef.h>

// Reader numbers run from 1 to kReaderMaxNumber; the number is also the
// slot the reader opens in.
constexpr int kReaderMaxNumber = 19;
// The longest name CT_open looks at; longer ones name no reader.
constexpr size_t kMaxReaderNameLength = 299;
// Both names begin with these three letters (CT_open takes any letter case).
constexpr char kReaderNamePrefix[] = "USB";
constexpr size_t kReaderNamePrefixLength = sizeof kReaderNamePrefix - 1;

// Open modes, as CT_open takes them and GetUsbOpenMode reports them
// (TALVEN_OPEN_MODE_* in api/talven.h). NONE is what GetUsbOpenMode says
// of a slot that holds no marker, and as a mode to open in it takes none:
// a probe that disturbs no one.
enum : int {
    READER_MODE_SHARE = 1,    // others may open the reader in share mode too
    READER_MODE_PRIVATE = 2,  // no one else may open the reader
    READER_MODE_NONE = 16,
};

// The system-wide open markers are named mutexes: one of these prefixes,
// then the reader name as CT_open was given it, upper-cased. Every process
// that uses the library (and the command-line program probing markers)
// agrees on these exact names.
constexpr char kShareMutexPrefix[] = "SHARE OPEN MUTEX STRING 2004.01.31_3F1C0686-E598-4F67-84EB-45D24A1FA502";
// No underscore after the date in this one: other processes use these exact names.
constexpr char kPrivateMutexPrefix[] = "PRIVATE OPEN MUTEX STRING 2004.01.313F1C0686-E598-4F67-84EB-45D24A1FA502";

// CT_open's name character for reader `number` (1..19).
constexpr char ReaderNameCharacter(int number) { return static_cast<char>('0' + number); }

// The reader number CT_open reads from the fourth character of a name, or
// 0 when that character names no reader.
constexpr int ReaderNumberOfCharacter(char c)
{
    const int n = static_cast<unsigned char>(c) - '0';
    return n >= 1 && n <= kReaderMaxNumber ? n : 0;
}

// The number of a display name in exact form ("USB" in upper case, 1..19
// in decimal without leading zeros, nothing after it), or 0 when `name` is
// not one.
constexpr int ReaderNumberOfDisplayName(const char *name)
{
    if (name == nullptr)
        return 0;
    for (size_t i = 0; i < kReaderNamePrefixLength; ++i)
        if (name[i] != kReaderNamePrefix[i])
            return 0;
    const char *digits = name + kReaderNamePrefixLength;
    if (digits[0] < '1' || digits[0] > '9')
        return 0;
    int number = digits[0] - '0';
    if (digits[1] != '\0') {
        if (digits[1] < '0' || digits[1] > '9' || digits[2] != '\0')
            return 0;
        number = number * 10 + (digits[1] - '0');
    }
    return number <= kReaderMaxNumber ? number : 0;
}

static_assert(ReaderNumberOfDisplayName("USB19") == 19 && ReaderNumberOfDisplayName("USB20") == 0 &&
                  ReaderNumberOfDisplayName("USB01") == 0 && ReaderNumberOfDisplayName("USB1") == 1,
              "display names USB1 .. USB19");
static_assert(ReaderNumberOfCharacter(ReaderNameCharacter(kReaderMaxNumber)) == kReaderMaxNumber &&
                  ReaderNameCharacter(10) == ':' && ReaderNameCharacter(19) == 'C',
              "CT_open names USB1 .. USB9, USB: .. USBC");

#endif
