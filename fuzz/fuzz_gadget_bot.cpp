// SPDX-License-Identifier: BSD-3-Clause
// The USB reader's bulk-only transport against a host whose every transfer
// comes from the input: raw bulk-out transfers (CBWs of any size and
// content, data stages of any length), well-formed CBWs with any flags,
// length and command block, and resets. Whatever arrives, every CSW echoes
// the tag of the CBW before it, reports no more residue than the CBW's
// length, and nothing is read while a reset is awaited.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gadget/bulk_only.h"
#include "gadget/scripted_pipes.h"
#include "sim/card.h"
#include "sim/reader.h"

namespace {

class Cursor {
public:
    Cursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t Word32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Byte();
        return v;
    }
    gadget::Bytes Take(size_t n)
    {
        gadget::Bytes b;
        while (n-- != 0 && More())
            b.push_back(Byte());
        return b;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Cursor in(data, size);
    auto reader = std::make_shared<sim::Reader>();
    reader->InsertCard(sim::MakeDemoCard());
    gadget::ReaderDisk disk(reader);
    gadget::Faults faults;
    gadget::ScriptedPipes pipes;
    gadget::BulkOnly bot(pipes, disk, &faults, nullptr);

    for (int round = 0; round < 64 && in.More(); ++round) {
        pipes.fromDevice.clear();
        pipes.toDevice.clear();  // what the device did not take, the host drops
        uint32_t tag = 0, length = 0;
        bool wellFormed = false;
        switch (in.Byte() % 4) {
        case 0:  // a raw transfer, taken as a CBW
            pipes.toDevice.push_back(in.Take(in.Byte()));
            break;
        case 1: {  // a well-formed CBW, then what it announces as data-out
            tag = in.Word32();
            length = in.Word32() % (1u << 17);
            const bool dataIn = (in.Byte() & 1) != 0;
            gadget::Bytes cb = in.Take(1 + in.Byte() % 16);
            pipes.toDevice.push_back(gadget::MakeCbw(tag, length, dataIn, cb));
            if (!dataIn && length != 0)
                pipes.toDevice.push_back(gadget::Bytes(length, in.Byte()));
            wellFormed = cb.size() >= 1;
            break;
        }
        case 2: bot.Reset(); continue;
        default:  // a bulk-out transfer of arbitrary length (the host out of step)
            pipes.toDevice.push_back(gadget::Bytes(in.Byte() * 4u, 0xA5));
            break;
        }
        const bool awaiting = bot.AwaitingReset();
        const size_t queued = pipes.toDevice.size();
        const gadget::BulkOnly::Step step = bot.ServeOne();
        if (awaiting) {
            Check(step == gadget::BulkOnly::Step::Stalled && pipes.toDevice.size() == queued);
            continue;
        }
        gadget::Csw csw{};
        if (step == gadget::BulkOnly::Step::Served) {
            Check(pipes.LastCsw(&csw));
            Check(csw.signature == gadget::kCswSignature && csw.status <= 2);
            if (wellFormed) {
                Check(csw.tag == tag);
                Check(csw.dataResidue <= length);
            }
        }
    }
    return 0;
}
