// Cross-fades between two 24-bit bitmaps: whole, or over clipped rectangles.
#include "bitmap_model.h"
#include "effects.h"
#include "fade_kernels.h"
#include "tables.h"

#include <algorithm>

namespace pxw {

const char* const kSizeMismatch = "Bitmap size not match or dose not 24 bit colors";

void FadeBitmap(HBITMAP target, HBITMAP source, int percent)
{
    DIBSECTION dt, ds;
    if (!ReadDib(target, dt) || !ReadDib(source, ds))
        return;
    const BITMAP& bt = dt.dsBm;
    const BITMAP& bs = ds.dsBm;
    // The source's depth is checked too: a shallower source holds fewer
    // bytes than the walk reads.
    if (bt.bmWidth != bs.bmWidth || bt.bmHeight != bs.bmHeight || bt.bmBitsPixel != 24 || bs.bmBitsPixel != 24 ||
        !Holds24(bt) || !Holds24(bs))
        throw kSizeMismatch;
    FadeBuffer24(static_cast<BYTE*>(bt.bmBits), static_cast<const BYTE*>(bs.bmBits), bt.bmWidth, bt.bmHeight, percent);
}

void FadeBitmapArea24(HBITMAP target, int tLeft, int tTop, int tRight, int tBottom, int, int, HBITMAP source, int sLeft,
                      int sTop, int sRight, int sBottom, int, int, int percent)
{
    BITMAP bt, bs;
    if (!ReadBitmap(target, bt) || !ReadBitmap(source, bs))
        return;
    if (!Holds24(bt) || !Holds24(bs))
        return;

    // 64-bit working values: no clipping step can overflow.
    int64_t Lt = tLeft, Tt = tTop, Rt = tRight, Bt = tBottom;
    int64_t Ls = sLeft, Ts = sTop, Rs = sRight, Bs = sBottom;
    const int64_t Wt = bt.bmWidth, Ht = bt.bmHeight, Ws = bs.bmWidth, Hs = bs.bmHeight;

    // Each edge clipped on one bitmap shifts the partner rectangle alike.
    if (Lt < 0) {
        Ls += -Lt;
        Lt = 0;
    }
    if (Ls < 0) {
        Lt += -Ls;
        Ls = 0;
    }
    if (Rt > Wt) {
        Rs -= Rt - Wt;
        Rt = Wt;
    }
    if (Rs > Ws) {
        Rt -= Rs - Ws;
        Rs = Ws;
    }
    if (Bt > Ht) {
        Bs -= Bt - Ht;
        Bt = Ht;
    }
    if (Bs > Hs) {
        Bt -= Bs - Hs;
        Bs = Hs;
    }
    if (Lt + (Rs - Ls) > Wt)
        Rs = Wt - Lt + Ls;
    // The tops are clipped like the lefts, so the area never starts above
    // either image.
    if (Tt < 0) {
        Ts += -Tt;
        Tt = 0;
    }
    if (Ts < 0) {
        Tt += -Ts;
        Ts = 0;
    }

    // On a tie the source rectangle decides the extent.
    int64_t m = Bt < Bs ? Bt - Tt : Bs - Ts;
    int64_t n = Rt < Rs ? Rt - Lt : Rs - Ls;
    // Rectangles of different sizes can still place the extent past an
    // edge of one bitmap: keep it inside both.
    n = std::min({n, Wt - Lt, Ws - Ls});
    m = std::min({m, Ht - Tt, Hs - Ts});
    if (n <= 0 || m <= 0)
        return;

    // The source carries the percent and the target keeps the rest.
    const int pTarget = 100 - ClampPercent(percent);
    const int64_t strideT = RowStride24(Wt), strideS = RowStride24(Ws);
    // Bottom-up memory: the area's bottom image row is its first memory row.
    BYTE* t = static_cast<BYTE*>(bt.bmBits) + (Ht - Tt - m) * strideT + Lt * 3;
    const BYTE* s = static_cast<const BYTE*>(bs.bmBits) + (Hs - Ts - m) * strideS + Ls * 3;
    // Memory rows upward, bytes left to right: the order decides the result
    // when both areas lie in the same bitmap and overlap.
    for (int64_t row = 0; row < m; ++row, t += strideT, s += strideS)
        FadeBytes(t, s, size_t(n * 3), pTarget);
}

} // namespace pxw
