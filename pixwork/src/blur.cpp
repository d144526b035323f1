// Edge blur: every inner pixel that differs from one of its four direct
// neighbours spreads half of itself into its eight neighbours.  Each pass
// reads the pixels as they stood when it began and writes a working copy,
// which replaces the pixels at the end of the pass.
//
// Centres are visited in row-major order and later writes overwrite earlier
// ones, so a pixel ends the pass as the average of itself and the last
// non-flat centre (in that order) among its eight neighbours, or unchanged
// when it has none.  The pass computes exactly that, pixel by pixel: a
// pixel is written once instead of once per neighbouring centre.
#include "bitmap_model.h"
#include "effects.h"

#include <cstring>
#include <memory>
#include <new>

namespace pxw {

namespace {

// The three bytes of a pixel as one value.  Reading 4 bytes is safe for
// every pixel compared: each has at least one more byte of the bitmap after
// it (a later pixel of the row, row padding, or the next row).
inline uint32_t Rgb(const BYTE* px)
{
    uint32_t v;
    std::memcpy(&v, px, 4);
    return v & 0x00FFFFFFu;
}

inline void Average(BYTE* out, const BYTE* pixel, const BYTE* centre)
{
    out[0] = BYTE((pixel[0] + centre[0]) >> 1);
    out[1] = BYTE((pixel[1] + centre[1]) >> 1);
    out[2] = BYTE((pixel[2] + centre[2]) >> 1);
}

class BlurPass {
public:
    BlurPass(BYTE* bits, BYTE* work, int64_t w, int64_t h, int64_t stride, BYTE* flagRows)
        : bits_(bits), work_(work), w_(w), h_(h), stride_(stride), flags_(flagRows)
    {
    }

    void Run()
    {
        // Flags for rows -1 and 0 (no centres there), then row by row.
        Mark(-1);
        Mark(0);
        for (int64_t r = 0; r < h_; ++r) {
            Mark(r + 1);
            if (any_[Slot(r - 1)] || any_[Slot(r)] || any_[Slot(r + 1)])
                Row(r);
        }
    }

private:
    size_t Slot(int64_t row) const { return size_t((row + 3) % 3); }
    BYTE* Flags(int64_t row) { return flags_ + Slot(row) * size_t(w_); }

    // Flags the non-flat centres of one row; rows without centres get none.
    void Mark(int64_t r)
    {
        BYTE* f = Flags(r);
        std::memset(f, 0, size_t(w_));
        bool any = false;
        if (r >= 1 && r + 1 < h_) {
            const BYTE* row = bits_ + r * stride_;
            for (int64_t c = 1; c + 1 < w_; ++c) {
                const BYTE* P = row + 3 * c;
                const uint32_t v = Rgb(P);
                const bool flat = Rgb(P - stride_) == v && Rgb(P + stride_) == v &&
                                  Rgb(P + 3) == v && Rgb(P - 3) == v;
                f[c] = !flat;
                any = any || !flat;
            }
        }
        any_[Slot(r)] = any;
    }

    void Row(int64_t r)
    {
        const BYTE* below = Flags(r - 1); // the rows before and after in memory
        const BYTE* same = Flags(r);
        const BYTE* above = Flags(r + 1);
        const BYTE* row = bits_ + r * stride_;
        BYTE* out = work_ + r * stride_;
        for (int64_t c = 0; c < w_; ++c) {
            // Neighbouring centres from the last visited to the first.
            const BYTE* P;
            if (c + 1 < w_ && above[c + 1])
                P = row + stride_ + 3 * (c + 1);
            else if (above[c])
                P = row + stride_ + 3 * c;
            else if (c > 0 && above[c - 1])
                P = row + stride_ + 3 * (c - 1);
            else if (c + 1 < w_ && same[c + 1])
                P = row + 3 * (c + 1);
            else if (c > 0 && same[c - 1])
                P = row + 3 * (c - 1);
            else if (c + 1 < w_ && below[c + 1])
                P = row - stride_ + 3 * (c + 1);
            else if (below[c])
                P = row - stride_ + 3 * c;
            else if (c > 0 && below[c - 1])
                P = row - stride_ + 3 * (c - 1);
            else
                continue;
            Average(out + 3 * c, row + 3 * c, P);
        }
    }

    BYTE* bits_;
    BYTE* work_;
    int64_t w_, h_, stride_;
    BYTE* flags_;
    bool any_[3] = {false, false, false};
};

} // namespace

void CreateBitmapBlure(HBITMAP bmp, int, int passes)
{
    DIBSECTION ds;
    if (!ReadDib(bmp, ds))
        return;
    const BITMAP& bm = ds.dsBm;
    const int64_t W = bm.bmWidth, H = bm.bmHeight, stride = bm.bmWidthBytes;
    if (bm.bmBitsPixel != 24 || !RowsHold(bm, 3 * W) ||
        int64_t(ds.dsBmih.biSizeImage) < stride * H)
        return;
    // Without an inner pixel there is no centre: nothing changes.
    if (passes <= 0 || W < 3 || H < 3)
        return;
    const size_t bytes = size_t(stride * H);
    // The working copy, followed by three rows of centre flags.
    std::unique_ptr<BYTE[]> work(new (std::nothrow) BYTE[bytes + 3 * size_t(W)]);
    if (!work)
        return;
    BYTE* bits = static_cast<BYTE*>(bm.bmBits);
    std::memcpy(work.get(), bits, bytes);
    for (int pass = 0; pass < passes; ++pass) {
        BlurPass(bits, work.get(), W, H, stride, work.get() + bytes).Run();
        std::memcpy(bits, work.get(), bytes);
    }
}

} // namespace pxw
