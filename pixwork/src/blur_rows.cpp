// The blur's passes over a rolling window of rows.
#include "blur_rows.h"

#include <cstring>
#include <memory>
#include <new>

namespace pxw {

namespace {

// The rows a pass keeps besides the picture: flags that are always zero
// (for rows without centres), the flags of three rows, the originals of
// two rows and the fast paths' scratch row.  The rows are written before
// they are read, except the bytes that stay zero: the flags of the first
// and last column, and the scratch bytes of those columns.
class BlurWindow {
public:
    explicit BlurWindow(size_t width)
        : rowBytes_((3 * width + 63) / 64 * 64), memory_(new (std::nothrow) BYTE[kRows * rowBytes_ + 64]())
    {
    }

    bool Ready() const { return memory_ != nullptr; }

    BYTE* NoFlags() { return Row(0); }
    BYTE* Flags(size_t row) { return Row(1 + row % 3); }
    BYTE* Original(size_t row) { return Row(4 + row % 2); }
    BYTE* Scratch() { return Row(6); }

private:
    static constexpr size_t kRows = 7;

    BYTE* Row(size_t i)
    {
        // Rows start on a 64-byte boundary of the block.
        BYTE* base = memory_.get() + (64 - reinterpret_cast<uintptr_t>(memory_.get()) % 64) % 64;
        return base + i * rowBytes_;
    }

    size_t rowBytes_;
    std::unique_ptr<BYTE[]> memory_;
};

class BlurPass {
public:
    BlurPass(BYTE* bits, size_t width, size_t height, size_t stride, const BlurRowLoops& loops, BlurWindow& window)
        : bits_(bits), w_(width), h_(height), stride_(stride), loops_(loops), window_(window)
    {
    }

    // Row r is written once the flags of row r + 1 are known; those are
    // taken from rows r..r+2, which the pass has not written yet.
    void Run()
    {
        for (size_t r = 0; r < h_; ++r) {
            if (HasCentres(r + 1))
                Mark(r + 1);
            Blend(r);
        }
    }

private:
    BYTE* Bits(size_t row) const { return bits_ + row * stride_; }

    // Rows 1..h-2 hold centres; the row numbers asked for run from -1 (as
    // size_t, wrapped) to h.
    bool HasCentres(size_t row) const { return row >= 1 && row + 1 < h_; }

    void Mark(size_t row)
    {
        any_[row % 3] = loops_.mark(window_.Flags(row), Bits(row - 1), Bits(row), Bits(row + 1), w_, window_.Scratch());
    }

    bool AnyCentre(size_t row) const { return HasCentres(row) && any_[row % 3]; }

    const BYTE* FlagsOf(size_t row) { return AnyCentre(row) ? window_.Flags(row) : window_.NoFlags(); }

    void Blend(size_t r)
    {
        // Where no centre is near, the row stays as it is, and is its own
        // original for the next row.
        if (!AnyCentre(r - 1) && !AnyCentre(r) && !AnyCentre(r + 1)) {
            original_[r % 2] = Bits(r);
            return;
        }
        BYTE* saved = window_.Original(r);
        std::memcpy(saved, Bits(r), 3 * w_);
        original_[r % 2] = saved;
        // A row that does not exist has no flags: its pixels are never read.
        const BYTE* const rows[3] = {r > 0 ? original_[(r - 1) % 2] : saved, saved, r + 1 < h_ ? Bits(r + 1) : saved};
        const BYTE* const flags[3] = {FlagsOf(r - 1), FlagsOf(r), FlagsOf(r + 1)};
        loops_.blend(Bits(r), rows, flags, w_);
    }

    BYTE* bits_;
    size_t w_, h_, stride_;
    const BlurRowLoops& loops_;
    BlurWindow& window_;
    bool any_[3] = {false, false, false};
    const BYTE* original_[2] = {nullptr, nullptr};
};

} // namespace

BlurOutcome BlurPicture(BYTE* bits, size_t width, size_t height, size_t stride, int passes, const BlurRowLoops& loops)
{
    BlurWindow window(width);
    if (!window.Ready())
        return BlurOutcome::kNoMemory;
    for (int pass = 0; pass < passes; ++pass)
        BlurPass(bits, width, height, stride, loops, window).Run();
    return BlurOutcome::kBlurred;
}

BlurOutcome BlurPicture(BYTE* bits, size_t width, size_t height, size_t stride, int passes)
{
    static const BlurRowLoops* const best = BlurRowKernels().front().run;
    return BlurPicture(bits, width, height, stride, passes, *best);
}

} // namespace pxw
