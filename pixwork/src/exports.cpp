// The 22 exports, in ordinal order (pixwork.def): each passes its arguments
// unchanged to the internal routine and hands back its result.
#include "pixwork.h"

#include "bitmap_model.h"
#include "effects.h"

extern "C" {

// Changes the bitmap's own pixel memory, so the handle must give direct access to its bits; a
// device-dependent bitmap reports a null bmBits and stays as it was.
PXW_API void PXW_CALL PXW_BitmapToGrayScale(HBITMAP bmp)
{
    pxw::BitmapToGrayScale(bmp);
}
// A pixel stored as 10, 20, 30 becomes 0, 0, 30, because red is the third byte in memory.
PXW_API void PXW_CALL PXW_BitmapToRed(HBITMAP bmp)
{
    pxw::BitmapToRed(bmp);
}
PXW_API void PXW_CALL PXW_BitmapToGreen(HBITMAP bmp)
{
    pxw::BitmapToGreen(bmp);
}
PXW_API void PXW_CALL PXW_BitmapToBlue(HBITMAP bmp)
{
    pxw::BitmapToBlue(bmp);
}

PXW_API int PXW_CALL PXW_GetFade(BYTE a, BYTE b, BYTE percent)
{
    return pxw::GetFade(a, b, percent);
}

PXW_API COLORREF PXW_CALL PXW_GetFadeColor(COLORREF a, COLORREF b, int percent)
{
    return pxw::GetFadeColor(a, b, percent);
}

PXW_API int PXW_CALL PXW_GetByteToPercent(BYTE value)
{
    return pxw::GetByteToPercent(value);
}

PXW_API void PXW_CALL PXW_FadeBuffer24(BYTE* target, const BYTE* source, int width, int height, int percent)
{
    pxw::FadeBuffer24(target, source, width, height, percent);
}

// The exception for mismatched bitmaps leaves through this call as a const char*, so the caller
// has to be ready to catch that type.
PXW_API void PXW_CALL PXW_FadeBitmap(HBITMAP target, HBITMAP source, int percent)
{
    pxw::FadeBitmap(target, source, percent);
}

// Each edge is limited on its own, so a rectangle wholly outside comes back inverted: left 120 and
// right 150 against a width of 100 give left 120, right 100. Test for right <= left before using
// it.
PXW_API void PXW_CALL PXW_ClipRect(RECT* rect, const SIZE* limit)
{
    pxw::ClipRect(rect, limit);
}

PXW_API void PXW_CALL PXW_FadeBufferArea24(BYTE* target, const BYTE* source, RECT* targetRect, RECT* sourceRect,
                                           const SIZE* targetSize, const SIZE* sourceSize, int percent)
{
    pxw::FadeBufferArea24(target, source, targetRect, sourceRect, targetSize, sourceSize, percent);
}

// Tops count from the upper image edge although memory is bottom-up: 20 rows from tTop 10 in a
// 100-row target begin at memory row 100 - 10 - 20 = 70.
PXW_API void PXW_CALL PXW_FadeBitmapArea24(HBITMAP target, int tLeft, int tTop, int tRight, int tBottom, int ignored1,
                                           int ignored2, HBITMAP source, int sLeft, int sTop, int sRight, int sBottom,
                                           int ignored3, int ignored4, int percent)
{
    pxw::FadeBitmapArea24(target, tLeft, tTop, tRight, tBottom, ignored1, ignored2, source, sLeft, sTop, sRight,
                          sBottom, ignored3, ignored4, percent);
}

PXW_API void PXW_CALL PXW_FadeBufferColor24(BYTE* buffer, int width, int height, COLORREF color, int percent)
{
    pxw::FadeBufferColor24(buffer, width, height, color, percent);
}

PXW_API void PXW_CALL PXW_FadeBufferColor16(WORD* buffer, int width, int height, COLORREF color, int percent)
{
    pxw::FadeBufferColor16(buffer, width, height, color, percent);
}

// Only `passes` matters, and each pass starts from the result of the one before. The picture stays
// unchanged, with nothing reported, when passes is zero or negative, a side is under 3 pixels, the
// depth is not 24 bits or the row memory cannot be allocated.
PXW_API void PXW_CALL PXW_CreateBitmapBlure(HBITMAP bmp, int ignored, int passes)
{
    pxw::CreateBitmapBlure(bmp, ignored, passes);
}

PXW_API void PXW_CALL PXW_DrawTransparent(HBITMAP target, HBITMAP source, int x, int y, DWORD transparent)
{
    pxw::DrawTransparent(target, source, x, y, transparent);
}

PXW_API void PXW_CALL PXW_MixBitmap24(BYTE* target, int x0, int y0, int x1, int y1, int targetWidth, int targetHeight,
                                      const BYTE* source, const BYTE* mask, int sourceWidth, int sourceHeight,
                                      COLORREF transparent)
{
    pxw::MixBitmap24(target, x0, y0, x1, y1, targetWidth, targetHeight, source, mask, sourceWidth, sourceHeight,
                     transparent);
}

PXW_API void PXW_CALL PXW_MixBitmap(HBITMAP target, HBITMAP source, HBITMAP mask, int x, int y, COLORREF transparent)
{
    pxw::MixBitmap(target, source, mask, x, y, transparent);
}

PXW_API int PXW_CALL PXW_ReSizeData(const BYTE* source, int width, int height, int newWidth, int newHeight, BYTE** out)
{
    return pxw::ReSizeData(source, width, height, newWidth, newHeight, out);
}

PXW_API HBITMAP PXW_CALL PXW_ResizeImage(HBITMAP bmp, int newWidth, int newHeight)
{
    return pxw::ResizeImage(bmp, newWidth, newHeight);
}

// `rgb` holds the top row first, with no padding: at width 5 each source row is 15 bytes and each
// bitmap row 16. A null `rgb` gives a bitmap with zeroed pixels. The caller owns the returned
// handle and releases it with DeleteObject; it is null if the section could not be created.
PXW_API HBITMAP PXW_CALL PXW_create_DIB_24(int width, int height, const BYTE* rgb)
{
    return pxw::CreateDib24(width, height, rgb);
}

PXW_API void PXW_CALL PXW_AddWaterMark(HBITMAP target, HBITMAP mark, int ignored)
{
    pxw::AddWaterMark(target, mark, ignored);
}

} // extern "C"
