// Checkerboard watermark: every pixel (row i, column j) of the overlap with
// i + j odd takes the mark pixel's blue byte in all three channels.
#include "bitmap_model.h"
#include "effects.h"

#include <algorithm>
#include <cstring>

namespace pxw {

void AddWaterMark(HBITMAP target, HBITMAP mark, int)
{
    BITMAP bt, bm;
    if (!ReadBitmap(target, bt) || !ReadBitmap(mark, bm))
        return;
    if (!Holds24(bt) || !Holds24(bm))
        return;

    // The mark is read through a working copy of its pixels.
    HBITMAP work = CreateDib24(bm.bmWidth, bm.bmHeight, nullptr);
    BITMAP bw;
    if (ReadBitmap(work, bw) && Holds24(bw)) {
        const int64_t strideM = RowStride24(bm.bmWidth);
        const int64_t strideT = RowStride24(bt.bmWidth);
        std::memcpy(bw.bmBits, bm.bmBits, size_t(strideM) * size_t(bm.bmHeight));
        // At percent 0 this fade keeps the working copy as it is.
        FadeBitmapArea24(work, 0, 0, bw.bmWidth, bw.bmHeight, bw.bmWidth, bw.bmHeight, target, 0,
                         0, bt.bmWidth, bt.bmHeight, bt.bmWidth, bt.bmHeight, 0);

        const int64_t n = std::min(bt.bmWidth, bm.bmWidth);
        const int64_t m = std::min(bt.bmHeight, bm.bmHeight);
        BYTE* tRow = static_cast<BYTE*>(bt.bmBits);
        const BYTE* mRow = static_cast<const BYTE*>(bw.bmBits);
        for (int64_t i = 0; i < m; ++i, tRow += strideT, mRow += strideM)
            for (int64_t j = (i + 1) & 1; j < n; j += 2) {
                BYTE* t = tRow + 3 * j;
                t[0] = t[1] = t[2] = mRow[3 * j];
            }
    }
    DeleteObject(work);
}

} // namespace pxw
