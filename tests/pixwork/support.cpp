/*
 * Reads and writes test bitmaps directly through the memory the DIB section reports, so Randomize
 * overwrites row padding as well as pixels, while Fill touches pixels only and needs three bytes a
 * pixel.
 */
#include "support.h"

#include "support/dib.h"

#include <cstring>

namespace test {

Bmp::Bmp(int w, int h, int bits) : h_(testutil::MakeDib(w, h, WORD(bits)))
{
}

DIBSECTION Bmp::Dib() const
{
    DIBSECTION ds{};
    GetObjectA(h_, sizeof ds, &ds);
    return ds;
}

void Bmp::SetBytes(const std::vector<BYTE>& b) const
{
    // The length comes from the bitmap, so b must hold at least Size() bytes.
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
