// Grey-scale and single-channel filters, in place, over 24-bit (or deeper)
// bitmaps walked as 3-byte pixels with the row length the system reports.
#include "bitmap_model.h"
#include "effects.h"
#include "tables.h"

namespace pxw {

namespace {

template <typename PixelOp>
void ForEachPixel(HBITMAP bmp, PixelOp op)
{
    DIBSECTION ds;
    if (!ReadDib(bmp, ds))
        return;
    const BITMAP& bm = ds.dsBm;
    if (bm.bmBitsPixel < 24 || !RowsHold(bm, int64_t(3) * bm.bmWidth))
        return;
    const int64_t skip = int64_t(bm.bmWidthBytes) - int64_t(3) * bm.bmWidth;
    BYTE* pos = static_cast<BYTE*>(bm.bmBits);
    for (LONG y = 0; y < bm.bmHeight; ++y) {
        for (LONG x = 0; x < bm.bmWidth; ++x, pos += 3)
            op(pos);
        pos += skip;
    }
}

} // namespace

void BitmapToGrayScale(HBITMAP bmp)
{
    const BYTE* red = EffectTables::GreyRedTable;
    const BYTE* green = EffectTables::GreyGreenTable;
    const BYTE* blue = EffectTables::GreyBlueTable;
    ForEachPixel(bmp, [=](BYTE* px) {
        const BYTE grey = BYTE(red[px[2]] + green[px[1]] + blue[px[0]]);
        px[0] = px[1] = px[2] = grey;
    });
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
