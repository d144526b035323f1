// A device-independent section for tests, made as a host makes one (also
// on Windows, against the real GDI).
#pragma once

#include "winapi.h"

namespace testutil {

inline HBITMAP MakeDib(LONG width, LONG height, WORD bits, void** pixels = nullptr)
{
    // Room for a full colour table: Windows reads one for 8 bits and less.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bits;
    void* p = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP b = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, pixels ? pixels : &p,
                                 nullptr, 0);
    ReleaseDC(nullptr, screen);
    return b;
}

} // namespace testutil
