#include "bitmap_model.h"

#include "swap_kernels.h"

#include <algorithm>
#include <cstring>

namespace pxw {

void ClipRect(RECT* rect, const SIZE* limit)
{
    rect->left = std::max<LONG>(rect->left, 0);
    rect->top = std::max<LONG>(rect->top, 0);
    rect->right = std::min(rect->right, limit->cx);
    rect->bottom = std::min(rect->bottom, limit->cy);
}

HBITMAP CreateDib24(int width, int height, const BYTE* rgb)
{
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // positive: bottom-up rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biXPelsPerMeter = 2952; // 75 dots per inch
    info.bmiHeader.biYPelsPerMeter = 2952;

    HDC screen = GetDC(nullptr);
    void* bitsVoid = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bitsVoid, nullptr, 0);
    BYTE* bits = static_cast<BYTE*>(bitsVoid);

    // Without pixel memory there is nowhere to copy to.
    if (rgb && bits && width > 0 && height > 0) {
        const size_t srcRow = size_t(3) * size_t(width);
        const size_t stride = size_t(RowStride24(width));
        // The last source row is the bottom row: it goes first in memory.
        // The padding stays as the creation cleared it.
        BYTE* dst = bits;
        for (int y = height - 1; y >= 0; --y, dst += stride)
            SwapRedBlueRow(dst, rgb + size_t(y) * srcRow, size_t(width));
    }
    ReleaseDC(nullptr, screen);
    return bmp;
}

} // namespace pxw
