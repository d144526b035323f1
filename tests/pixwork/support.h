// Helpers for the pixwork tests: bitmaps with known pixels, reading them
// back, and the reference walks the effects are checked against.
#pragma once

#include "pixwork.h"

#include <cstdint>
#include <random>
#include <vector>

namespace test {

inline int64_t Stride24(int64_t w)
{
    return 3 * w + w % 4;
}

// A bitmap freed when the test ends.
class Bmp {
public:
    Bmp() = default;
    explicit Bmp(HBITMAP h) : h_(h) {}
    Bmp(int w, int h, int bits = 24);
    Bmp(const Bmp&) = delete;
    Bmp& operator=(const Bmp&) = delete;
    Bmp(Bmp&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    ~Bmp()
    {
        if (h_)
            DeleteObject(h_);
    }
    HBITMAP get() const { return h_; }
    operator HBITMAP() const { return h_; }

    DIBSECTION Dib() const;
    int Width() const { return Dib().dsBm.bmWidth; }
    int Height() const { return Dib().dsBm.bmHeight; }
    int Stride() const { return Dib().dsBm.bmWidthBytes; }
    BYTE* Bits() const { return static_cast<BYTE*>(Dib().dsBm.bmBits); }
    size_t Size() const { return size_t(Stride()) * size_t(Height()); }
    std::vector<BYTE> Bytes() const { return {Bits(), Bits() + Size()}; }
    void SetBytes(const std::vector<BYTE>& b) const;
    // Pixel at memory row r, column c (3 bytes: blue, green, red).
    BYTE* Px(int r, int c) const { return Bits() + size_t(r) * Stride() + 3 * c; }
    void Fill(BYTE b, BYTE g, BYTE r) const;
    void Randomize(std::mt19937& rng) const;

private:
    HBITMAP h_ = nullptr;
};

std::vector<BYTE> RandomBytes(size_t n, std::mt19937& rng);

// 24-bit pixel as one number, blue in the low byte (memory order).
inline uint32_t Pix(const BYTE* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// The fade of a and b at p, computed without the library's tables.
inline int RefFade(int a, int b, int p)
{
    return a * p / 100 + b * (100 - p) / 100;
}

} // namespace test
