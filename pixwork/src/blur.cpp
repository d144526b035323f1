// Edge blur: every inner pixel that differs from one of its four direct
// neighbours spreads half of itself into its eight neighbours.  Each pass
// reads the pixels as they stood when it began.
//
// Centres are visited in row-major order and later writes overwrite earlier
// ones, so a pixel ends the pass as the average of itself and the last
// non-flat centre (in that order) among its eight neighbours, or unchanged
// when it has none.  The passes compute exactly that, row by row in place
// (blur_rows.h): a pixel is written once instead of once per neighbouring
// centre, and no copy of the picture is made.
#include "bitmap_model.h"
#include "blur_rows.h"
#include "effects.h"

namespace pxw {

void CreateBitmapBlure(HBITMAP bmp, int, int passes)
{
    DIBSECTION ds;
    if (!ReadDib(bmp, ds))
        return;
    const BITMAP& bm = ds.dsBm;
    const int64_t W = bm.bmWidth, H = bm.bmHeight, stride = bm.bmWidthBytes;
    if (bm.bmBitsPixel != 24 || !RowsHold(bm, 3 * W) || int64_t(ds.dsBmih.biSizeImage) < stride * H)
        return;
    // Without an inner pixel there is no centre: nothing changes.
    if (passes <= 0 || W < 3 || H < 3)
        return;
    // Short of memory for its rows, the blur leaves the picture as it is.
    BlurPicture(static_cast<BYTE*>(bm.bmBits), size_t(W), size_t(H), size_t(stride), passes);
}

} // namespace pxw
