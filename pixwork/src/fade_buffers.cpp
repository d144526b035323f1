// Fade arithmetic on single values and the fades of raw pixel buffers.
#include "bitmap_model.h"
#include "effects.h"
#include "fade_kernels.h"
#include "tables.h"

#include <algorithm>

namespace pxw {

int GetFade(BYTE a, BYTE b, BYTE percent)
{
    const int p = ClampPercent(percent);
    return Fade(FadeRow(p), FadeRow(100 - p), a, b);
}

COLORREF GetFadeColor(COLORREF a, COLORREF b, int percent)
{
    const int p = ClampPercent(percent);
    const BYTE* rowA = FadeRow(p);
    const BYTE* rowB = FadeRow(100 - p);
    COLORREF result = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        result |= COLORREF(Fade(rowA, rowB, BYTE(a >> shift), BYTE(b >> shift))) << shift;
    return result;
}

int GetByteToPercent(BYTE value)
{
    return EffectTables::PercentTable[value];
}

void FadeBuffer24(BYTE* target, const BYTE* source, int width, int height, int percent)
{
    if (width <= 0 || height <= 0)
        return;
    const int p = ClampPercent(percent);
    // One pass over the whole buffer: the row padding is faded like pixels.
    FadeBytes(target, source, size_t(RowStride24(width)) * size_t(height), p);
}

void FadeBufferArea24(BYTE* target, const BYTE* source, RECT* targetRect, RECT* sourceRect, const SIZE* targetSize,
                      const SIZE* sourceSize, int percent)
{
    ClipRect(targetRect, targetSize);
    ClipRect(sourceRect, sourceSize);
    ClipRect(targetRect, sourceSize);

    // The source rectangle gives the extent; the target rectangle only its
    // position.  The extent is also held inside the target, whose right and
    // bottom edges the clipping above does not guarantee.
    const int64_t left = targetRect->left, top = targetRect->top;
    const int64_t n = std::min<int64_t>(int64_t(sourceRect->right) - sourceRect->left, int64_t(targetSize->cx) - left);
    const int64_t m = std::min<int64_t>(int64_t(sourceRect->bottom) - sourceRect->top, int64_t(targetSize->cy) - top);
    if (n <= 0 || m <= 0)
        return;

    // Here the source carries the percent and the target keeps the rest.
    const int pTarget = 100 - ClampPercent(percent);
    const int64_t strideT = RowStride24(targetSize->cx);
    const int64_t strideS = RowStride24(sourceSize->cx);
    BYTE* t = target + top * strideT + left * 3;
    const BYTE* s = source + int64_t(sourceRect->top) * strideS + int64_t(sourceRect->left) * 3;
    for (int64_t row = 0; row < m; ++row, t += strideT, s += strideS)
        FadeBytes(t, s, size_t(n * 3), pTarget);
}

// The colour's share of each channel, the same for every pixel: blue,
// green and red (COLORREF bits 16-23, 8-15, 0-7) at 100 - p.
static void ColorShares(COLORREF color, int p, BYTE add[3])
{
    const BYTE* rowColor = FadeRow(100 - p);
    add[0] = rowColor[BYTE(color >> 16)];
    add[1] = rowColor[BYTE(color >> 8)];
    add[2] = rowColor[BYTE(color)];
}

void FadeBufferColor24(BYTE* buffer, int width, int height, COLORREF color, int percent)
{
    if (width <= 0 || height <= 0)
        return;
    const int p = ClampPercent(percent);
    BYTE add[3];
    ColorShares(color, p, add);
    // Pixel bytes only: the (width mod 4) padding bytes of each row stay.
    const int64_t stride = RowStride24(width);
    for (int y = 0; y < height; ++y)
        FadeRowTowardsColor24(buffer + y * stride, size_t(width), p, add);
}

void FadeBufferColor16(WORD* buffer, int width, int height, COLORREF color, int percent)
{
    if (width <= 0 || height <= 0)
        return;
    const int p = ClampPercent(percent);
    BYTE add[3];
    ColorShares(color, p, add);
    FadeWordsTowardsColor16(buffer, size_t(width) * size_t(height), p, add);
}

} // namespace pxw
