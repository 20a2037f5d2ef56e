// SPDX-License-Identifier: BSD-3-Clause
// The card operations and their text forms against a hostile reader (sim/
// hostile_reader.h) whose every choice comes from the input, with buffers of
// exactly the size each operation relies on; and the same exports with
// argument values outside their contract (any slot number, null pointers,
// negative and huge lengths). Results must agree with what the reader said.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/talven.h"
#include "fuzz/fuzz_world.h"
#include "sim/hostile_reader.h"
#include "sim/tunnel_expectation.h"

namespace {

using sim::Bytes;
using sim::ExpectedAnswer;

constexpr int kSlot = 1;

// Argument bytes from the front of the input; what is left feeds the reader.
class Cursor {
public:
    Cursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Big-endian, high byte first.
    uint32_t Word16()
    {
        const uint32_t high = Byte();
        return high << 8 | Byte();
    }
    int32_t Word32()
    {
        const uint32_t high = Word16();
        return static_cast<int32_t>(high << 16 | Word16());
    }
    Bytes Take(size_t n)
    {
        Bytes b(n, 0);
        for (uint8_t &x : b)
            x = Byte();
        return b;
    }
    const uint8_t *Rest() const { return data_ + pos_; }
    size_t Left() const { return size_ - pos_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

sim::HostileReader &Reader()
{
    static std::shared_ptr<sim::HostileReader> reader = [] {
        auto r = std::make_shared<sim::HostileReader>(sim::SeededChoices(1), 15);
        r->SetCooperative(true);
        fuzz::World().Attach(0, r);
        fuzz::Check(CT_open("USB1", 0, 0) == kSlot, "the reader opens");
        r->SetCooperative(false);
        return r;
    }();
    return *reader;
}

void CheckResponse(const Bytes &buffer, size_t from, const Bytes &before, const ExpectedAnswer &e)
{
    Bytes expected = before;
    if (e.copied) {
        std::copy(e.response.begin(), e.response.end(), expected.begin() + static_cast<std::ptrdiff_t>(from));
        expected[from + e.response.size()] = 0;
    }
    fuzz::Check(buffer == expected, "response bytes");
}

std::string Hex(const Bytes &b)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string t;
    for (uint8_t x : b) {
        t += digits[x >> 4];
        t += digits[x & 15];
    }
    return t;
}

void CheckProtocol(const ExpectedAnswer &e, unsigned pausesBefore)
{
    if (!e.problem.empty())
        fuzz::Fail(e.problem.c_str());
    fuzz::Check(fuzz::Pauses() == pausesBefore + (e.paused ? 1u : 0u), "the pause after a failed send");
}

// Arguments outside the contract: the operation either is refused (0xFFFF,
// nothing sent) or runs within the buffers given.
void OutOfContract(Cursor &in, sim::HostileReader &reader)
{
    const int slot = in.Byte() < 128 ? kSlot : in.Word32();
    const uint8_t which = in.Byte() % 6;
    const uint8_t nulls = in.Byte();
    // Negative, or small enough to allocate; the buffer is then exactly
    // what the operation may touch.
    const int32_t raw = in.Word32();
    const int length = raw < 0 ? raw : raw % 3000;
    reader.SetChoices(sim::InputChoices(in.Rest(), in.Left()));
    reader.ClearTranscript();
    // Pointers the input chooses to pass as null; a null where the
    // operation needs a buffer must make it refuse (a null response buffer
    // is only never written).
    bool anyNull = false;
    auto ptr = [&](int bit, auto *p, bool needed = true) -> decltype(p) {
        if ((nulls & 0x80) == 0 || (nulls & (1 << bit)) == 0)
            return p;
        anyNull = anyNull || needed;
        return nullptr;
    };
    int sw = 0;
    bool outside = false;  // a length the operation refuses
    switch (which) {
    case 0: {
        Bytes atr(256);
        uint8_t atrLength = 0;
        sw = ICC_reset(slot, ptr(0, &atrLength), ptr(1, atr.data(), false));
        break;
    }
    case 1: {
        Bytes apdu(length > 0 ? static_cast<size_t>(std::min(length, 512)) : 0);
        Bytes response(256);
        int n = 0;
        sw = ICC_tsi_api(slot, length, ptr(2, apdu.data(), length > 0), ptr(0, &n), ptr(1, response.data(), false));
        break;
    }
    case 2: {
        std::vector<char> text(length > 0 ? static_cast<size_t>(length) : 0, '5');
        std::vector<char> response(511);
        int n = 0;
        sw = ICC_tsi_apiVB(slot, length, ptr(2, text.data()), ptr(0, &n), ptr(1, response.data(), false));
        break;
    }
    case 3: {
        // Exactly the room the length may use: length + 1, or 256 for -1.
        Bytes buffer(length >= 0 && length <= 256 ? static_cast<size_t>(length) + 1 : 256);
        sw = ICC_read_file(slot, raw, length, ptr(1, buffer.data(), false));
        outside = length < -1 || length > 256;
        break;
    }
    case 4: {
        Bytes data(length > 0 ? static_cast<size_t>(length) : 0);
        sw = ICC_write_file(slot, raw, length, ptr(1, data.data(), length > 0));
        outside = length < 0 || length > 255;
        break;
    }
    default: {
        std::vector<char> text(511);
        int n = 0;
        sw = ICC_resetVB(slot, ptr(0, &n), ptr(1, text.data(), false));
        break;
    }
    }
    if (slot != kSlot || anyNull || outside)
        fuzz::Check(sw == 0xFFFF && reader.Transcript().empty(), "refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sim::HostileReader &reader = Reader();
    Cursor in(data, size);
    const uint8_t op = in.Byte() % 8;
    // What the reader keeps of this input goes when it ends: a run that
    // allocates more than it frees makes the fuzzer scan for leaks.
    struct Forget {
        sim::HostileReader &r;
        ~Forget()
        {
            r.ClearTranscript();
            r.ClearLog();
        }
    } forget{reader};
    if (op == 7) {
        OutOfContract(in, reader);
        return 0;
    }
    // Arguments first, then the reader's choices from what is left.
    const int apduLength = static_cast<int>(in.Word16() % 700);
    const int textLength = static_cast<int>(in.Word16() % 2049);
    const int offset = static_cast<int>(in.Word16());
    const int fileLength = static_cast<int>(in.Word16() % 400);
    const Bytes bytes = in.Take(op == 3 ? static_cast<size_t>(textLength) : static_cast<size_t>(apduLength));
    reader.SetChoices(sim::InputChoices(in.Rest(), in.Left()));
    reader.ClearTranscript();
    const unsigned pauses = fuzz::Pauses();

    switch (op) {
    case 0: {
        Bytes atr(256, 0xA5);
        const Bytes before = atr;
        uint8_t atrLength = 0xCC;
        const int sw = ICC_reset(kSlot, &atrLength, atr.data());
        const ExpectedAnswer e = sim::ExpectReset(reader.Transcript());
        CheckProtocol(e, pauses);
        fuzz::Check(sw == e.statusWord && atrLength == e.length, "reset result");
        CheckResponse(atr, 0, before, e);
        break;
    }
    case 1:
    case 2: {
        Bytes apdu = bytes;  // exactly apduLength bytes
        Bytes response(256, 0xA5);
        const Bytes before = response;
        int length = -1;
        const int sw =
            (op == 1 ? ICC_tsi_api : ICC_tsi_apiT0)(kSlot, apduLength, apdu.data(), &length, response.data());
        const ExpectedAnswer e = sim::ExpectExchange(reader.Transcript(), apduLength);
        CheckProtocol(e, pauses);
        fuzz::Check(sw == e.statusWord && length == e.length, "exchange result");
        CheckResponse(response, 0, before, e);
        break;
    }
    case 3: {
        // Any characters, not only digits, in a writable text of exactly its length.
        std::unique_ptr<char[]> text(new char[static_cast<size_t>(textLength) + 1]);
        if (textLength != 0)
            std::memcpy(text.get(), bytes.data(), static_cast<size_t>(textLength));
        std::unique_ptr<char[]> responseText(new char[511]);
        int length = -1;
        const int sw = ICC_tsi_apiVB(kSlot, textLength, text.get(), &length, responseText.get());
        const ExpectedAnswer e = sim::ExpectExchange(reader.Transcript(), textLength / 2);
        CheckProtocol(e, pauses);
        fuzz::Check(sw == e.statusWord && length == 2 * e.length, "text exchange result");
        const Bytes shown = e.copied ? e.response : Bytes(static_cast<size_t>(e.length), 0);
        fuzz::Check(Hex(shown) == responseText.get(), "response text");
        break;
    }
    case 4: {
        // Lengths -1..256, in exactly the room each may use.
        const int readLength = fileLength % 258 - 1;
        const size_t room = readLength >= 0 ? static_cast<size_t>(readLength) + 1 : 256;
        Bytes buffer(room, 0xA5);
        const int sw = ICC_read_file(kSlot, offset, readLength, buffer.data());
        const ExpectedAnswer e = sim::ExpectExchange(reader.Transcript(), 5);
        CheckProtocol(e, pauses);
        fuzz::Check(sw == e.statusWord, "read result");
        Bytes expected(room, readLength >= 0 ? 0 : 0xA5);
        sim::PlaceResponse(e, room, &expected);
        fuzz::Check(buffer == expected, "read buffer");
        break;
    }
    case 5: {
        // Lengths 0..255 in a buffer of exactly that size.
        const int writeLength = fileLength % 256;
        Bytes data(static_cast<size_t>(writeLength));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7);
        Bytes expected = data;
        const int sw = ICC_write_file(kSlot, offset, writeLength, data.data());
        const ExpectedAnswer e = sim::ExpectExchange(reader.Transcript(), writeLength + 5);
        CheckProtocol(e, pauses);
        fuzz::Check(sw == e.statusWord, "write result");
        sim::PlaceResponse(e, data.size(), &expected);
        fuzz::Check(data == expected, "data after the write");
        break;
    }
    default: {
        std::unique_ptr<char[]> text(new char[511]);
        int length = -1;
        const int sw = ICC_resetVB(kSlot, &length, text.get());
        const ExpectedAnswer e = sim::ExpectReset(reader.Transcript());
        CheckProtocol(e, pauses);
        fuzz::Check(sw == e.statusWord && length == 2 * e.length, "text reset result");
        const Bytes shown = e.copied ? e.response : Bytes(static_cast<size_t>(e.length), 0);
        fuzz::Check(Hex(shown) == text.get(), "ATR text");
        break;
    }
    }
    return 0;
}
