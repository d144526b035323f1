// Grey-scale and single-channel filters, in place, over 24-bit (or deeper)
// bitmaps walked as 3-byte pixels with the row length the system reports.
#include "bitmap_model.h"
#include "channel_kernels.h"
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

} // namespace

void BitmapToGrayScale(HBITMAP bmp)
{
    ForEachRow(bmp, GreyRow);
}

// The byte each filter keeps: 0 blue, 1 green, 2 red.
void BitmapToRed(HBITMAP bmp)
{
    ForEachRow(bmp, [](BYTE* row, size_t pixels) { KeepChannelRow(row, pixels, 2); });
}

void BitmapToGreen(HBITMAP bmp)
{
    ForEachRow(bmp, [](BYTE* row, size_t pixels) { KeepChannelRow(row, pixels, 1); });
}

void BitmapToBlue(HBITMAP bmp)
{
    ForEachRow(bmp, [](BYTE* row, size_t pixels) { KeepChannelRow(row, pixels, 0); });
}

} // namespace pxw
