// Fade arithmetic on single values and the fades of raw pixel buffers.
#include "bitmap_model.h"
#include "effects.h"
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

// target[i] = FadeTable[p][target[i]] + FadeTable[100-p][source[i]] over
// `count` bytes.  Shared by the whole-buffer and bitmap fades.
static void FadeBytes(BYTE* target, const BYTE* source, size_t count, const BYTE* rowTarget,
                      const BYTE* rowSource)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const BYTE t0 = target[i], t1 = target[i + 1], t2 = target[i + 2], t3 = target[i + 3];
        const BYTE s0 = source[i], s1 = source[i + 1], s2 = source[i + 2], s3 = source[i + 3];
        target[i] = BYTE(rowTarget[t0] + rowSource[s0]);
        target[i + 1] = BYTE(rowTarget[t1] + rowSource[s1]);
        target[i + 2] = BYTE(rowTarget[t2] + rowSource[s2]);
        target[i + 3] = BYTE(rowTarget[t3] + rowSource[s3]);
    }
    for (; i < count; ++i)
        target[i] = BYTE(rowTarget[target[i]] + rowSource[source[i]]);
}

void FadeBuffer24(BYTE* target, const BYTE* source, int width, int height, int percent)
{
    if (width <= 0 || height <= 0)
        return;
    const int p = ClampPercent(percent);
    // One pass over the whole buffer: the row padding is faded like pixels.
    FadeBytes(target, source, size_t(RowStride24(width)) * size_t(height), FadeRow(p),
              FadeRow(100 - p));
}

void FadeBufferArea24(BYTE* target, const BYTE* source, RECT* targetRect, RECT* sourceRect,
                      const SIZE* targetSize, const SIZE* sourceSize, int percent)
{
    ClipRect(targetRect, targetSize);
    ClipRect(sourceRect, sourceSize);
    ClipRect(targetRect, sourceSize);

    // The source rectangle gives the extent; the target rectangle only its
    // position.  The extent is also held inside the target, whose right and
    // bottom edges the clipping above does not guarantee.
    const int64_t left = targetRect->left, top = targetRect->top;
    const int64_t n = std::min<int64_t>(int64_t(sourceRect->right) - sourceRect->left,
                                        int64_t(targetSize->cx) - left);
    const int64_t m = std::min<int64_t>(int64_t(sourceRect->bottom) - sourceRect->top,
                                        int64_t(targetSize->cy) - top);
    if (n <= 0 || m <= 0)
        return;

    const int p = ClampPercent(percent);
    const BYTE* rowSource = FadeRow(p); // here the source carries p
    const BYTE* rowTarget = FadeRow(100 - p);
    const int64_t strideT = RowStride24(targetSize->cx);
    const int64_t strideS = RowStride24(sourceSize->cx);
    BYTE* t = target + top * strideT + left * 3;
    const BYTE* s = source + int64_t(sourceRect->top) * strideS + int64_t(sourceRect->left) * 3;
    const int64_t rowBytes = n * 3;
    for (int64_t row = 0; row < m; ++row, t += strideT, s += strideS)
        for (int64_t k = 0; k < rowBytes; ++k)
            t[k] = BYTE(rowSource[s[k]] + rowTarget[t[k]]);
}

void FadeBufferColor24(BYTE* buffer, int width, int height, COLORREF color, int percent)
{
    if (width <= 0 || height <= 0)
        return;
    const int p = ClampPercent(percent);
    const BYTE* rowPixel = FadeRow(p);
    const BYTE* rowColor = FadeRow(100 - p);
    // The colour's share of each channel is the same for every pixel.
    const BYTE blue = rowColor[BYTE(color >> 16)];
    const BYTE green = rowColor[BYTE(color >> 8)];
    const BYTE red = rowColor[BYTE(color)];
    const size_t pad = size_t(width % 4);
    BYTE* pos = buffer;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, pos += 3) {
            pos[0] = BYTE(rowPixel[pos[0]] + blue);
            pos[1] = BYTE(rowPixel[pos[1]] + green);
            pos[2] = BYTE(rowPixel[pos[2]] + red);
        }
        pos += pad;
    }
}

void FadeBufferColor16(WORD* buffer, int width, int height, COLORREF color, int percent)
{
    if (width <= 0 || height <= 0)
        return;
    const int p = ClampPercent(percent);
    const BYTE* rowPixel = FadeRow(p);
    const BYTE* rowColor = FadeRow(100 - p);
    const unsigned blue = rowColor[BYTE(color >> 16)];
    const unsigned green = rowColor[BYTE(color >> 8)];
    const unsigned red = rowColor[BYTE(color)];
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const unsigned w = buffer[i];
        // Widen to 8 bits by shifting only; the low bits stay zero.
        const unsigned b8 = (w & 0x1F) << 3;
        const unsigned g8 = ((w >> 5) & 0x3F) << 2;
        const unsigned r8 = ((w >> 11) & 0x1F) << 3;
        const unsigned nb = unsigned(BYTE(rowPixel[b8] + blue)) >> 3;
        const unsigned ng = unsigned(BYTE(rowPixel[g8] + green)) >> 2;
        const unsigned nr = unsigned(BYTE(rowPixel[r8] + red)) >> 3;
        buffer[i] = WORD(nb | (ng << 5) | (nr << 11));
    }
}

} // namespace pxw
