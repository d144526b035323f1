// The 24-bit bitmap model: row arithmetic, reading a bitmap's description,
// clipping rectangles and creating bottom-up 24-bit sections.
#pragma once

#include "winapi_public.h"

#include <cstdint>

namespace pxw {

// Bytes per row of a 24-bit image: 3*w rounded up to a multiple of 4.
inline int64_t RowStride24(int64_t width)
{
    return 3 * width + width % 4;
}

// GetObjectA into a DIBSECTION (84 bytes on 32-bit Windows) or a BITMAP.
inline bool ReadDib(HBITMAP bmp, DIBSECTION& ds)
{
    return GetObjectA(bmp, int(sizeof ds), &ds) != 0;
}

inline bool ReadBitmap(HBITMAP bmp, BITMAP& bm)
{
    return GetObjectA(bmp, int(sizeof bm), &bm) != 0;
}

// True when a bitmap's memory holds rows of at least `rowBytes` bytes each:
// walks of that many bytes a row, bmWidthBytes apart, stay inside it.
inline bool RowsHold(const BITMAP& bm, int64_t rowBytes)
{
    return bm.bmBits && bm.bmWidth > 0 && bm.bmHeight > 0 && bm.bmWidthBytes >= rowBytes;
}

// True when a bitmap can be walked with RowStride24 rows, as the routines
// that ignore bmWidthBytes do: a 24-bit (or deeper) section.
inline bool Holds24(const BITMAP& bm)
{
    return RowsHold(bm, RowStride24(bm.bmWidth));
}

void ClipRect(RECT* rect, const SIZE* limit);
HBITMAP CreateDib24(int width, int height, const BYTE* rgb);

} // namespace pxw
