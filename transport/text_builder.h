// SPDX-License-Identifier: BSD-3-Clause
// Bounded text building without the printf family. The library formats only
// a few names and paths; keeping printf out of the Windows build keeps its
// imports to the msvcrt functions that Windows 98 already has.
#ifndef TALVEN_TRANSPORT_TEXT_BUILDER_H
#define TALVEN_TRANSPORT_TEXT_BUILDER_H

#include <stddef.h>

class TextBuilder {
public:
    // Writes into buffer[0..size); the text is always terminated.
    TextBuilder(char *buffer, size_t size) : buffer_(buffer), size_(size)
    {
        if (size_ > 0)
            buffer_[0] = '\0';
    }

    TextBuilder &Append(const char *text)
    {
        for (; text != nullptr && *text != '\0'; ++text)
            AppendChar(*text);
        return *this;
    }

    TextBuilder &AppendChar(char c)
    {
        if (length_ + 1 < size_) {
            buffer_[length_++] = c;
            buffer_[length_] = '\0';
        } else {
            overflow_ = true;
        }
        return *this;
    }

    TextBuilder &AppendDecimal(int value)
    {
        char digits[12];
        int n = 0;
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            AppendChar('-');
        while (n > 0)
            AppendChar(digits[--n]);
        return *this;
    }

    // False when something did not fit (the text then holds what did).
    bool Fits() const { return !overflow_; }
    size_t Length() const { return length_; }

private:
    char *buffer_;
    size_t size_;
    size_t length_ = 0;
    bool overflow_ = false;
};

#endif
