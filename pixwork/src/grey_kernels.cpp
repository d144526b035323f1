#include "grey_kernels.h"

#include "simd.h"
#include "tables.h"

namespace pxw {

void GreyRowScalar(BYTE* row, size_t pixels)
{
    const BYTE* red = EffectTables::GreyRedTable;
    const BYTE* green = EffectTables::GreyGreenTable;
    const BYTE* blue = EffectTables::GreyBlueTable;
    for (size_t i = 0; i < pixels; ++i, row += 3) {
        const BYTE grey = BYTE(red[row[2]] + green[row[1]] + blue[row[0]]);
        row[0] = row[1] = row[2] = grey;
    }
}

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

// Shuffle masks for 16 pixels in three registers.  Gather[c][r] picks the
// bytes of channel c held by register r into lanes 0..15 (one per pixel);
// Scatter[r] spreads 16 grey values back to the 48 bytes, three per pixel.
struct Masks {
    alignas(16) BYTE gather[3][3][16];
    alignas(16) BYTE scatter[3][16];
    Masks()
    {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                for (int lane = 0; lane < 16; ++lane) {
                    const int pos = 3 * lane + c;
                    gather[c][r][lane] = BYTE(pos / 16 == r ? pos % 16 : 0x80);
                }
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 16; ++j)
                scatter[r][j] = BYTE((16 * r + j) / 3);
    }
};

const Masks& ShuffleMasks()
{
    static const Masks masks;
    return masks;
}

PXW_TARGET_SSSE3 __m128i Channel(const Masks& m, int c, __m128i a, __m128i b, __m128i d)
{
    const auto mask = [&](int r) { return simd::Load(m.gather[c][r]); };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask(0)), _mm_shuffle_epi8(b, mask(1))),
                        _mm_shuffle_epi8(d, mask(2)));
}

PXW_TARGET_SSSE3 __m128i Weighted(__m128i b, __m128i g, __m128i r)
{
    const __m128i wb = _mm_set1_epi16(11), wg = _mm_set1_epi16(59), wr = _mm_set1_epi16(30);
    return _mm_add_epi16(_mm_add_epi16(simd::Share(r, wr), simd::Share(g, wg)),
                         simd::Share(b, wb));
}

PXW_TARGET_SSSE3 void GreyRowSsse3(BYTE* row, size_t pixels)
{
    using namespace simd;
    const Masks& m = ShuffleMasks();
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16, row += 48) {
        const __m128i a = Load(row), b = Load(row + 16), d = Load(row + 32);
        const __m128i blue = Channel(m, 0, a, b, d), green = Channel(m, 1, a, b, d),
                      red = Channel(m, 2, a, b, d);
        const __m128i lo = Weighted(_mm_unpacklo_epi8(blue, zero), _mm_unpacklo_epi8(green, zero),
                                    _mm_unpacklo_epi8(red, zero));
        const __m128i hi = Weighted(_mm_unpackhi_epi8(blue, zero), _mm_unpackhi_epi8(green, zero),
                                    _mm_unpackhi_epi8(red, zero));
        const __m128i grey = _mm_packus_epi16(lo, hi);
        Store(row, _mm_shuffle_epi8(grey, Load(m.scatter[0])));
        Store(row + 16, _mm_shuffle_epi8(grey, Load(m.scatter[1])));
        Store(row + 32, _mm_shuffle_epi8(grey, Load(m.scatter[2])));
    }
    GreyRowScalar(row, pixels - i);
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

} // namespace

void GreyRow(BYTE* row, size_t pixels)
{
    if (HasSsse3())
        GreyRowSsse3(row, pixels);
    else
        GreyRowScalar(row, pixels);
}

#else

void GreyRow(BYTE* row, size_t pixels)
{
    GreyRowScalar(row, pixels);
}

#endif

} // namespace pxw
