// Checkerboard watermark: every pixel (row i, column j) of the overlap with
// i + j odd takes the mark pixel's blue byte in all three channels.
//
// The mark is read where it is: each mark pixel is read before the target
// pixel at its place is written, so a mark that is the target itself gives
// the same result.  Only a mark whose memory overlaps the target's in
// another layout, where a stamp could change a mark byte still to be read,
// is read through a copy.
#include "bitmap_model.h"
#include "effects.h"
#include "stamp_kernels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace pxw {

namespace {

struct Rows {
    BYTE* bits;
    int64_t stride, count;
    const BYTE* End() const { return bits + stride * count; }
};

bool StampsCanReachMark(const Rows& target, const Rows& mark)
{
    const bool overlap = mark.bits < target.End() && target.bits < mark.End();
    return overlap && !(mark.bits == target.bits && mark.stride == target.stride);
}

} // namespace

void AddWaterMark(HBITMAP target, HBITMAP mark, int)
{
    BITMAP bt, bm;
    if (!ReadBitmap(target, bt) || !ReadBitmap(mark, bm))
        return;
    if (!Holds24(bt) || !Holds24(bm))
        return;
    const Rows t{static_cast<BYTE*>(bt.bmBits), RowStride24(bt.bmWidth), bt.bmHeight};
    Rows m{static_cast<BYTE*>(bm.bmBits), RowStride24(bm.bmWidth), bm.bmHeight};
    std::unique_ptr<BYTE[]> copy;
    if (StampsCanReachMark(t, m)) {
        const size_t bytes = size_t(m.stride * m.count);
        copy.reset(new (std::nothrow) BYTE[bytes]);
        if (!copy)
            return;
        std::memcpy(copy.get(), m.bits, bytes);
        m.bits = copy.get();
    }

    const size_t n = size_t(std::min(bt.bmWidth, bm.bmWidth));
    const int64_t rows = std::min(t.count, m.count);
    for (int64_t i = 0; i < rows; ++i)
        StampRow(t.bits + i * t.stride, m.bits + i * m.stride, n, i % 2 == 0);
}

} // namespace pxw
