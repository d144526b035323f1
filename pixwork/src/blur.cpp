// Edge blur: every inner pixel that differs from one of its four direct
// neighbours spreads half of itself into its eight neighbours.  Writes go to
// a working copy, so each pass reads only the pixels as they stood when it
// began; the copy replaces the pixels at the end of the pass.
#include "bitmap_model.h"
#include "effects.h"

#include <cstring>
#include <memory>
#include <new>

namespace pxw {

namespace {

// The three bytes of a pixel as one value.  Reading 4 bytes is safe for
// every pixel compared below: each has at least one more byte of the bitmap
// after it (a later pixel of the row, row padding, or the next row).
inline uint32_t Rgb(const BYTE* px)
{
    uint32_t v;
    std::memcpy(&v, px, 4);
    return v & 0x00FFFFFFu;
}

inline void Average(BYTE* out, const BYTE* neighbour, const BYTE* centre)
{
    out[0] = BYTE((neighbour[0] + centre[0]) >> 1);
    out[1] = BYTE((neighbour[1] + centre[1]) >> 1);
    out[2] = BYTE((neighbour[2] + centre[2]) >> 1);
}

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
    const size_t bytes = size_t(stride * H);
    std::unique_ptr<BYTE[]> work(new (std::nothrow) BYTE[bytes]);
    if (!work)
        return;
    BYTE* bits = static_cast<BYTE*>(bm.bmBits);
    std::memcpy(work.get(), bits, bytes);

    for (int pass = 0; pass < passes; ++pass) {
        for (int64_t r = 1; r + 1 < H; ++r) {
            const BYTE* row = bits + r * stride;
            BYTE* out = work.get() + r * stride;
            for (int64_t c = 1; c + 1 < W; ++c) {
                const BYTE* P = row + 3 * c;
                const uint32_t v = Rgb(P);
                if (Rgb(P - stride) == v && Rgb(P + stride) == v && Rgb(P + 3) == v &&
                    Rgb(P - 3) == v)
                    continue; // flat
                BYTE* o = out + 3 * c;
                Average(o - 3, P - 3, P);
                Average(o + 3, P + 3, P);
                Average(o - stride, P - stride, P);
                Average(o + stride, P + stride, P);
                Average(o - stride - 3, P - stride - 3, P);
                Average(o - stride + 3, P - stride + 3, P);
                Average(o + stride - 3, P + stride - 3, P);
                Average(o + stride + 3, P + stride + 3, P);
            }
        }
        std::memcpy(bits, work.get(), bytes);
    }
}

} // namespace pxw
