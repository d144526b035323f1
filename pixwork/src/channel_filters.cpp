// Grey-scale and single-channel filters, in place, over 24-bit (or deeper)
// bitmaps walked as 3-byte pixels with the row length the system reports.
#include "bitmap_model.h"
#include "effects.h"
#include "grey_kernels.h"

namespace pxw {

namespace {

// Calls rowOp(first pixel byte, pixels) for every row of a bitmap of 24 or
// more bits per pixel, walked as 3-byte pixels; the rest of each row of
// bmWidthBytes is never touched.
template <typename RowOp>
void ForEachRow(HBITMAP bmp, RowOp rowOp)
{
    DIBSECTION ds;
    if (!ReadDib(bmp, ds))
        return;
    const BITMAP& bm = ds.dsBm;
    if (bm.bmBitsPixel < 24 || !RowsHold(bm, int64_t(3) * bm.bmWidth))
        return;
    BYTE* row = static_cast<BYTE*>(bm.bmBits);
    for (LONG y = 0; y < bm.bmHeight; ++y, row += bm.bmWidthBytes)
        rowOp(row, size_t(bm.bmWidth));
}

template <typename PixelOp>
void ForEachPixel(HBITMAP bmp, PixelOp op)
{
    ForEachRow(bmp, [&](BYTE* row, size_t pixels) {
        for (size_t x = 0; x < pixels; ++x, row += 3)
            op(row);
    });
}

} // namespace

void BitmapToGrayScale(HBITMAP bmp)
{
    ForEachRow(bmp, GreyRow);
}

void BitmapToRed(HBITMAP bmp)
{
    ForEachPixel(bmp, [](BYTE* px) { px[0] = px[1] = 0; });
}

void BitmapToGreen(HBITMAP bmp)
{
    ForEachPixel(bmp, [](BYTE* px) { px[0] = px[2] = 0; });
}

void BitmapToBlue(HBITMAP bmp)
{
    ForEachPixel(bmp, [](BYTE* px) { px[1] = px[2] = 0; });
}

} // namespace pxw
