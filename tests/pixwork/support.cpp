#include "support.h"

#include <cstring>

namespace test {

Bmp::Bmp(int w, int h, int bits)
{
    // Room for a full colour table: Windows reads one for 8 bits and less.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = w;
    info.header.biHeight = h;
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(bits);
    void* p = nullptr;
    HDC screen = GetDC(nullptr);
    h_ = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
    ReleaseDC(nullptr, screen);
}

DIBSECTION Bmp::Dib() const
{
    DIBSECTION ds{};
    GetObjectA(h_, sizeof ds, &ds);
    return ds;
}

void Bmp::SetBytes(const std::vector<BYTE>& b) const
{
    std::memcpy(Bits(), b.data(), Size());
}

void Bmp::Fill(BYTE b, BYTE g, BYTE r) const
{
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x) {
            BYTE* p = Px(y, x);
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
}

void Bmp::Randomize(std::mt19937& rng) const
{
    SetBytes(RandomBytes(Size(), rng));
}

std::vector<BYTE> RandomBytes(size_t n, std::mt19937& rng)
{
    std::vector<BYTE> v(n);
    for (auto& b : v)
        b = BYTE(rng());
    return v;
}

} // namespace test
