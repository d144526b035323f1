// Mixing a source into a target through a mask or with a transparent
// colour, on buffers and on bitmaps, and transparent drawing.
//
// The three exports place, clip and pack the colour differently; each keeps
// its own convention.  All of them clip the source to the target on every
// side, so no placement reads or writes outside the memory given.
#include "bitmap_model.h"
#include "effects.h"
#include "mix_kernels.h"
#include "mask_blend_kernels.h"
#include "tables.h"

#include <algorithm>

namespace pxw {

namespace {

// The mixes compare a source pixel, packed as (byte 0 << 16) | (byte 1 << 8)
// | byte 2, with the whole 32-bit colour: a colour with any of bits 24-31
// set matches no pixel.
inline PixelKey KeyOfColorRef(COLORREF c)
{
    return {BYTE(c >> 16), BYTE(c >> 8), BYTE(c), (c >> 24) == 0};
}

// Half-open range [first, end) of source indices whose destination index
// (offset + index) lies in [0, limit).
struct Span {
    int64_t first, end;
    bool Empty() const { return end <= first; }
};

inline Span Overlap(int64_t offset, int64_t count, int64_t limit)
{
    return {std::max<int64_t>(0, -offset), std::min<int64_t>(count, limit - offset)};
}

} // namespace

void MixBitmap24(BYTE* target, int x0, int y0, int x1, int y1, int targetWidth, int targetHeight, const BYTE* source,
                 const BYTE* mask, int sourceWidth, int sourceHeight, COLORREF transparent)
{
    if (!target || !source)
        return;
    const int64_t Wt = targetWidth, Ht = targetHeight, Ws = sourceWidth, Hs = sourceHeight;
    int64_t X0 = x0, Y0 = y0, X1 = x1, Y1 = y1;
    if (X0 + Ws > Wt)
        X1 = Wt;
    else if (X1 > X0 + Ws)
        X1 = X0 + Ws;
    if (Y0 + Hs > Ht)
        Y1 = Ht;
    else if (Y1 > Y0 + Hs)
        Y1 = Y0 + Hs;
    // A start before the target's first column or row skips the source
    // columns or rows that would land there.
    int64_t skipX = 0, skipY = 0;
    if (X0 < 0) {
        skipX = -X0;
        X0 = 0;
    }
    if (Y0 < 0) {
        skipY = -Y0;
        Y0 = 0;
    }
    const int64_t n = X1 - X0, rows = Y1 - Y0;
    if (n <= 0 || rows <= 0)
        return;

    const int64_t Rt = RowStride24(Wt), Rs = RowStride24(Ws);
    BYTE* t = target + Y0 * Rt + 3 * X0;
    const int64_t sourceStart = skipY * Rs + 3 * skipX;
    const BYTE* s = source + sourceStart;
    if (mask) {
        const BYTE* m = mask + sourceStart;
        for (int64_t r = 0; r < rows; ++r, t += Rt, s += Rs, m += Rs)
            BlendByMask(t, s, m, size_t(3 * n));
    } else {
        const PixelKey key = KeyOfColorRef(transparent);
        for (int64_t r = 0; r < rows; ++r, t += Rt, s += Rs)
            CopyUnlessKey(t, s, size_t(n), key);
    }
}

void MixBitmap(HBITMAP target, HBITMAP source, HBITMAP mask, int x, int y, COLORREF transparent)
{
    DIBSECTION dt, ds, dm;
    if (!ReadDib(target, dt) || !ReadDib(source, ds))
        return;
    const bool maskMode = ReadDib(mask, dm);
    const BITMAP& bt = dt.dsBm;
    const BITMAP& bs = ds.dsBm;
    const BITMAP& bm = dm.dsBm;
    const int64_t Wt = bt.bmWidth, Ht = bt.bmHeight, Ws = bs.bmWidth, Hs = bs.bmHeight;
    if (!RowsHold(bt, 3 * Wt) || !RowsHold(bs, 3 * Ws))
        return;
    const int64_t b = maskMode ? bm.bmBitsPixel / 8 : 0;
    if (maskMode && !RowsHold(bm, b * bm.bmWidth))
        return;

    // Source memory row i lands on target memory row base + i, so the
    // source's top row lands on image row y; source column j on x + j.
    const int64_t base = Ht - y - Hs;
    const Span rows = Overlap(base, Hs, Ht);
    const Span cols = Overlap(x, Ws, Wt);
    if (rows.Empty() || cols.Empty())
        return;

    BYTE* tBits = static_cast<BYTE*>(bt.bmBits);
    const BYTE* sBits = static_cast<const BYTE*>(bs.bmBits);
    for (int64_t i = rows.first; i < rows.end; ++i) {
        BYTE* t = tBits + (base + i) * bt.bmWidthBytes + 3 * (x + cols.first);
        const BYTE* s = sBits + i * bs.bmWidthBytes + 3 * cols.first;
        if (!maskMode) {
            CopyUnlessKey(t, s, size_t(cols.end - cols.first), KeyOfColorRef(transparent));
            continue;
        }
        // The mask pixel at the same column and memory row weights all three
        // bytes; where the mask has no pixel, the target stays.
        if (i >= bm.bmHeight)
            continue;
        const BYTE* mRow = static_cast<const BYTE*>(bm.bmBits) + i * bm.bmWidthBytes;
        const int64_t jEnd = std::min<int64_t>(cols.end, bm.bmWidth);
        if (b == 3) {
            if (jEnd > cols.first)
                BlendByPixelMask(t, s, mRow + 3 * cols.first, size_t(jEnd - cols.first));
            continue;
        }
        for (int64_t j = cols.first; j < jEnd; ++j, t += 3, s += 3) {
            const int p = EffectTables::PercentTable[mRow[j * b]];
            const BYTE* rowS = FadeRow(p);
            const BYTE* rowT = FadeRow(100 - p);
            t[0] = BYTE(rowS[s[0]] + rowT[t[0]]);
            t[1] = BYTE(rowS[s[1]] + rowT[t[1]]);
            t[2] = BYTE(rowS[s[2]] + rowT[t[2]]);
        }
    }
}

void DrawTransparent(HBITMAP target, HBITMAP source, int x, int y, DWORD transparent)
{
    DIBSECTION dt, ds;
    if (!ReadDib(target, dt) || !ReadDib(source, ds))
        return;
    const BITMAP& bt = dt.dsBm;
    const BITMAP& bs = ds.dsBm;
    if (!RowsHold(bt, int64_t(3) * bt.bmWidth) || !RowsHold(bs, int64_t(3) * bs.bmWidth))
        return;
    // Source memory row i lands on target memory row y + i; rows and columns
    // past any edge of the target are cut.
    const Span rows = Overlap(y, bs.bmHeight, bt.bmHeight);
    const Span cols = Overlap(x, bs.bmWidth, bt.bmWidth);
    if (rows.Empty() || cols.Empty())
        return;
    // The colour is in the pixel's own byte order, blue in bits 0-7; bits
    // 24-31 play no part.
    const PixelKey key{BYTE(transparent), BYTE(transparent >> 8), BYTE(transparent >> 16), true};
    BYTE* tBits = static_cast<BYTE*>(bt.bmBits);
    const BYTE* sBits = static_cast<const BYTE*>(bs.bmBits);
    for (int64_t i = rows.first; i < rows.end; ++i) {
        BYTE* t = tBits + (y + i) * bt.bmWidthBytes + 3 * (x + cols.first);
        const BYTE* s = sBits + i * bs.bmWidthBytes + 3 * cols.first;
        CopyUnlessKey(t, s, size_t(cols.end - cols.first), key);
    }
}

} // namespace pxw
