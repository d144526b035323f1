// The internal routines behind the exports.  They call one another
// directly; only exports.cpp forwards to them.
#pragma once

#include "winapi_public.h"

#include <cstdint>

namespace pxw {

// Channel filters.
void BitmapToGrayScale(HBITMAP bmp);
// The three work in place; a bitmap that cannot be read or has fewer than 24 bits per pixel is
// left unchanged.
void BitmapToRed(HBITMAP bmp);
void BitmapToGreen(HBITMAP bmp);
void BitmapToBlue(HBITMAP bmp);

// Fade arithmetic and buffer fades.
int GetFade(BYTE a, BYTE b, BYTE percent);
COLORREF GetFadeColor(COLORREF a, COLORREF b, int percent);
int GetByteToPercent(BYTE value);
// Takes no row length, so both buffers must have the rows that `width` implies; FadeBitmap checks
// this with Holds24 before it calls. A width of 5 gives 3 * 5 + 5 % 4 = 16 bytes.
void FadeBuffer24(BYTE* target, const BYTE* source, int width, int height, int percent);
void FadeBufferArea24(BYTE* target, const BYTE* source, RECT* targetRect, RECT* sourceRect, const SIZE* targetSize,
                      const SIZE* sourceSize, int percent);
void FadeBufferColor24(BYTE* buffer, int width, int height, COLORREF color, int percent);
void FadeBufferColor16(WORD* buffer, int width, int height, COLORREF color, int percent);

// Bitmap fades.
extern const char* const kSizeMismatch;
// Throws kSizeMismatch unless both bitmaps are 24-bit and equal in size, but simply returns when
// either handle cannot be read.
void FadeBitmap(HBITMAP target, HBITMAP source, int percent);
// A mismatch is no error here: an edge clipped on one bitmap moves the other rectangle too. With
// tLeft -5 and sLeft 0, the target starts at column 0 and the source at column 5. `percent` is the
// source's share, so 30 leaves the target 70.
void FadeBitmapArea24(HBITMAP target, int tLeft, int tTop, int tRight, int tBottom, int, int, HBITMAP source, int sLeft,
                      int sTop, int sRight, int sBottom, int, int, int percent);

// Mixing and transparent drawing.
void MixBitmap24(BYTE* target, int x0, int y0, int x1, int y1, int targetWidth, int targetHeight, const BYTE* source,
                 const BYTE* mask, int sourceWidth, int sourceHeight, COLORREF transparent);
void MixBitmap(HBITMAP target, HBITMAP source, HBITMAP mask, int x, int y, COLORREF transparent);
void DrawTransparent(HBITMAP target, HBITMAP source, int x, int y, DWORD transparent);

// Blur, resizing, watermark.
void CreateBitmapBlure(HBITMAP bmp, int ignored, int passes);
int ResizeBuffer24(const BYTE* source, int width, int height, int64_t sourceRowBytes, BYTE** slot, int newWidth,
                   int newHeight, int64_t outRowBytes);
int ReSizeData(const BYTE* source, int width, int height, int newWidth, int newHeight, BYTE** out);
HBITMAP ResizeImage(HBITMAP bmp, int newWidth, int newHeight);
void AddWaterMark(HBITMAP target, HBITMAP mark, int ignored);

} // namespace pxw
