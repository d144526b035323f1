/* pixwork.h - 24-bit image effects behind 22 flat exports.

   A host loads libpixwork (pixwork.dll on Windows) and calls the exports
   below, by name or by the ordinal given beside each.  Everything works on
   24-bit device-independent bitmaps (HBITMAP of a DIB section) or on raw
   24-bit and 16-bit pixel buffers:

   Pixels    3 bytes in memory order blue, green, red.
   Rows      RowStride24(w) = 3*w + (w mod 4) bytes (3*w rounded up to a
             multiple of 4); bitmap memory is bottom-up, the first row in
             memory is the bottom row of the image.
   Colours   COLORREF 0x00BBGGRR, except where an export says otherwise.
   Percent   0..100; values outside are taken as the nearest end.
   Fade      the fade of a and b at p is
             FadeTable[p][a] + FadeTable[100-p][b], FadeTable[p][v] = v*p/100
             (each term truncated, so 255 and 255 at 50 give 254).

   Every result per byte is the one of tables the library builds once when
   it is loaded.  Where the processor allows, fast paths compute the same
   bytes with multiplies (floor(v*p/100) as a multiply and a shift, grey as
   one multiply per channel); the tests compare them with the table walk
   over every byte value and percent.  Calls may run on several threads at
   once; calls writing the same pixels are not serialised.

   Errors: only PXW_FadeBitmap throws, a `const char*` to the constant text
   "Bitmap size not match or dose not 24 bit colors".  A handle that is not a
   bitmap makes a bitmap export return without effect.  No export reads or
   writes outside the bitmaps it is given, or outside the buffers as far as
   the sizes passed describe them: placements and rectangles are clipped.

   Memory: bitmaps returned by PXW_create_DIB_24 and PXW_ResizeImage belong
   to the caller, who frees them with DeleteObject.  The buffer returned by
   PXW_ReSizeData comes from the library's free store, C++ operator new[]
   of the C++ run-time the library is linked with (libstdc++ here); the
   host frees it with `delete[]` from that same run-time, e.g. from C++:

       unsigned char* out = nullptr;
       if (PXW_ReSizeData(src, w, h, w2, h2, &out)) { use(out); delete[] out; }

   A host in another language, or linked with another run-time, must hand
   the buffer back to C++ code built against that same run-time. */
#ifndef PIXWORK_H
#define PIXWORK_H

#include "winapi_public.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
#define PXW_API /* pixwork.def names the exports, undecorated, with ordinals */
#else
#define PXW_API __attribute__((visibility("default")))
#endif
#define PXW_CALL WINAPI

/* 1-4: channel filters; in place; bitmaps of fewer than 24 bits untouched.
   Grey = GreyRed[r] + GreyGreen[g] + GreyBlue[b] (weights 30/59/11 %). */
PXW_API void PXW_CALL PXW_BitmapToGrayScale(HBITMAP bmp);
typedef void(PXW_CALL* PXW_BitmapToGrayScale_fn)(HBITMAP bmp);
PXW_API void PXW_CALL PXW_BitmapToRed(HBITMAP bmp);
typedef void(PXW_CALL* PXW_BitmapToRed_fn)(HBITMAP bmp);
PXW_API void PXW_CALL PXW_BitmapToGreen(HBITMAP bmp);
typedef void(PXW_CALL* PXW_BitmapToGreen_fn)(HBITMAP bmp);
PXW_API void PXW_CALL PXW_BitmapToBlue(HBITMAP bmp);
typedef void(PXW_CALL* PXW_BitmapToBlue_fn)(HBITMAP bmp);

/* 5: the fade of a and b at percent (a carries percent). */
PXW_API int PXW_CALL PXW_GetFade(BYTE a, BYTE b, BYTE percent);
typedef int(PXW_CALL* PXW_GetFade_fn)(BYTE a, BYTE b, BYTE percent);
/* 6: channel-wise fade of two COLORREFs; bits 24-31 of the result are 0. */
PXW_API COLORREF PXW_CALL PXW_GetFadeColor(COLORREF a, COLORREF b, int percent);
typedef COLORREF(PXW_CALL* PXW_GetFadeColor_fn)(COLORREF a, COLORREF b, int percent);
/* 7: value*100/256, 0..99. */
PXW_API int PXW_CALL PXW_GetByteToPercent(BYTE value);
typedef int(PXW_CALL* PXW_GetByteToPercent_fn)(BYTE value);
/* 8: every byte of RowStride24(width)*height, padding included, becomes the
   fade of itself (carrying percent) and the source byte at the same place. */
PXW_API void PXW_CALL PXW_FadeBuffer24(BYTE* target, const BYTE* source, int width, int height, int percent);
typedef void(PXW_CALL* PXW_FadeBuffer24_fn)(BYTE* target, const BYTE* source, int width, int height, int percent);
/* 9: PXW_FadeBuffer24 on two bitmaps of the same size; throws when the
   sizes differ or either is not 24-bit. */
PXW_API void PXW_CALL PXW_FadeBitmap(HBITMAP target, HBITMAP source, int percent);
typedef void(PXW_CALL* PXW_FadeBitmap_fn)(HBITMAP target, HBITMAP source, int percent);
/* 10: left = max(left,0), top = max(top,0), right = min(right,cx),
   bottom = min(bottom,cy); the result may be empty. */
PXW_API void PXW_CALL PXW_ClipRect(RECT* rect, const SIZE* limit);
typedef void(PXW_CALL* PXW_ClipRect_fn)(RECT* rect, const SIZE* limit);
/* 11: fades the source rectangle into the target at the target rectangle's
   left and top (the source carries percent); rows are memory rows.  Both
   rectangles are clipped in place. */
PXW_API void PXW_CALL PXW_FadeBufferArea24(BYTE* target, const BYTE* source, RECT* targetRect, RECT* sourceRect,
                                           const SIZE* targetSize, const SIZE* sourceSize, int percent);
typedef void(PXW_CALL* PXW_FadeBufferArea24_fn)(BYTE* target, const BYTE* source, RECT* targetRect, RECT* sourceRect,
                                                const SIZE* targetSize, const SIZE* sourceSize, int percent);
/* 12: area fade between bitmaps; rectangles in image rows (0 = top), the
   source carries percent; the four ignored values may be anything. */
PXW_API void PXW_CALL PXW_FadeBitmapArea24(HBITMAP target, int tLeft, int tTop, int tRight, int tBottom, int ignored1,
                                           int ignored2, HBITMAP source, int sLeft, int sTop, int sRight, int sBottom,
                                           int ignored3, int ignored4, int percent);
typedef void(PXW_CALL* PXW_FadeBitmapArea24_fn)(HBITMAP target, int tLeft, int tTop, int tRight, int tBottom,
                                                int ignored1, int ignored2, HBITMAP source, int sLeft, int sTop,
                                                int sRight, int sBottom, int ignored3, int ignored4, int percent);
/* 13, 14: fade every pixel towards a colour (the pixel carries percent).
   The 16-bit buffer is 5-6-5 (blue in the low bits), width*height words. */
PXW_API void PXW_CALL PXW_FadeBufferColor24(BYTE* buffer, int width, int height, COLORREF color, int percent);
typedef void(PXW_CALL* PXW_FadeBufferColor24_fn)(BYTE* buffer, int width, int height, COLORREF color, int percent);
PXW_API void PXW_CALL PXW_FadeBufferColor16(WORD* buffer, int width, int height, COLORREF color, int percent);
typedef void(PXW_CALL* PXW_FadeBufferColor16_fn)(WORD* buffer, int width, int height, COLORREF color, int percent);
/* 15: edge blur, in place, for the given number of passes. */
PXW_API void PXW_CALL PXW_CreateBitmapBlure(HBITMAP bmp, int ignored, int passes);
typedef void(PXW_CALL* PXW_CreateBitmapBlure_fn)(HBITMAP bmp, int ignored, int passes);
/* 16: copies source onto target at column x, memory row y, leaving out the
   pixels of one colour given as 0x00RRGGBB (blue in bits 0-7). */
PXW_API void PXW_CALL PXW_DrawTransparent(HBITMAP target, HBITMAP source, int x, int y, DWORD transparent);
typedef void(PXW_CALL* PXW_DrawTransparent_fn)(HBITMAP target, HBITMAP source, int x, int y, DWORD transparent);
/* 17: buffer mix; with a mask each byte blends at PercentTable[mask byte],
   without one every pixel but the transparent COLORREF is copied.  Rows
   are memory rows; source (0,0) lands on target (x0,y0). */
PXW_API void PXW_CALL PXW_MixBitmap24(BYTE* target, int x0, int y0, int x1, int y1, int targetWidth, int targetHeight,
                                      const BYTE* source, const BYTE* mask, int sourceWidth, int sourceHeight,
                                      COLORREF transparent);
typedef void(PXW_CALL* PXW_MixBitmap24_fn)(BYTE* target, int x0, int y0, int x1, int y1, int targetWidth,
                                           int targetHeight, const BYTE* source, const BYTE* mask, int sourceWidth,
                                           int sourceHeight, COLORREF transparent);
/* 18: bitmap mix; y counts image rows from the top; a mask handle that is
   not a bitmap (or null) selects the transparent-colour mode.  The mask's
   first byte per pixel weights all three channels. */
PXW_API void PXW_CALL PXW_MixBitmap(HBITMAP target, HBITMAP source, HBITMAP mask, int x, int y, COLORREF transparent);
typedef void(PXW_CALL* PXW_MixBitmap_fn)(HBITMAP target, HBITMAP source, HBITMAP mask, int x, int y,
                                         COLORREF transparent);
/* 19: nearest-neighbour resize of a packed buffer (rows of 3*width bytes);
   1 and a new buffer in *out (see Memory above), or 0. */
PXW_API int PXW_CALL PXW_ReSizeData(const BYTE* source, int width, int height, int newWidth, int newHeight, BYTE** out);
typedef int(PXW_CALL* PXW_ReSizeData_fn)(const BYTE* source, int width, int height, int newWidth, int newHeight,
                                         BYTE** out);
/* 20: nearest-neighbour resize of a bitmap into a new one, or null. */
PXW_API HBITMAP PXW_CALL PXW_ResizeImage(HBITMAP bmp, int newWidth, int newHeight);
typedef HBITMAP(PXW_CALL* PXW_ResizeImage_fn)(HBITMAP bmp, int newWidth, int newHeight);
/* 21: a new bottom-up 24-bit bitmap; rgb, when not null, holds height rows
   of 3*width bytes, top row first, each pixel red, green, blue. */
PXW_API HBITMAP PXW_CALL PXW_create_DIB_24(int width, int height, const BYTE* rgb);
typedef HBITMAP(PXW_CALL* PXW_create_DIB_24_fn)(int width, int height, const BYTE* rgb);
/* 22: checkerboard stamp of the mark's blue byte over the overlap of both
   bitmaps, counted from the start of their memory. */
PXW_API void PXW_CALL PXW_AddWaterMark(HBITMAP target, HBITMAP mark, int ignored);
typedef void(PXW_CALL* PXW_AddWaterMark_fn)(HBITMAP target, HBITMAP mark, int ignored);

#ifdef __cplusplus
}
#endif

#endif /* PIXWORK_H */
