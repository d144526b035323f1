#include "grey_kernels.h"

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

// Shuffle masks for 16 pixels in three 16-byte registers, each written
// twice so that one 32-byte load serves both halves of an AVX2 register.
// Gather[c][r] picks the bytes of channel c held by register r into lanes
// 0..15 (one per pixel); Scatter[r] spreads 16 grey values back to the 48
// bytes, three per pixel.
struct Masks {
    alignas(32) BYTE gather[3][3][32];
    alignas(32) BYTE scatter[3][32];
};

constexpr Masks MakeMasks()
{
    Masks m{};
    for (int half = 0; half < 32; half += 16) {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                for (int lane = 0; lane < 16; ++lane) {
                    const int pos = 3 * lane + c;
                    m.gather[c][r][half + lane] = BYTE(pos / 16 == r ? pos % 16 : 0x80);
                }
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < 16; ++j)
                m.scatter[r][half + j] = BYTE((16 * r + j) / 3);
    }
    return m;
}

constexpr Masks kMasks = MakeMasks();

PXW_TARGET_SSSE3 __m128i Channel(int c, __m128i a, __m128i b, __m128i d)
{
    const auto& g = kMasks.gather[c];
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, simd::Load(g[0])), _mm_shuffle_epi8(b, simd::Load(g[1]))),
                        _mm_shuffle_epi8(d, simd::Load(g[2])));
}

// Red, green and blue shares of 8 pixels in 16-bit lanes, one multiply each.
PXW_TARGET_SSSE3 __m128i Weighted(__m128i b, __m128i g, __m128i r)
{
    const __m128i wb = _mm_set1_epi16(short(GreyMultiplier(kGreyBlueWeight)));
    const __m128i wg = _mm_set1_epi16(short(GreyMultiplier(kGreyGreenWeight)));
    const __m128i wr = _mm_set1_epi16(short(GreyMultiplier(kGreyRedWeight)));
    return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(r, wr), _mm_mulhi_epu16(g, wg)), _mm_mulhi_epu16(b, wb));
}

PXW_TARGET_SSSE3 void GreyRowSsse3(BYTE* row, size_t pixels)
{
    using namespace simd;
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16, row += 48) {
        const __m128i a = Load(row), b = Load(row + 16), d = Load(row + 32);
        const __m128i blue = Channel(0, a, b, d), green = Channel(1, a, b, d), red = Channel(2, a, b, d);
        const __m128i lo =
            Weighted(_mm_unpacklo_epi8(blue, zero), _mm_unpacklo_epi8(green, zero), _mm_unpacklo_epi8(red, zero));
        const __m128i hi =
            Weighted(_mm_unpackhi_epi8(blue, zero), _mm_unpackhi_epi8(green, zero), _mm_unpackhi_epi8(red, zero));
        const __m128i grey = _mm_packus_epi16(lo, hi);
        for (int r = 0; r < 3; ++r)
            Store(row + 16 * r, _mm_shuffle_epi8(grey, Load(kMasks.scatter[r])));
    }
    GreyRowScalar(row, pixels - i);
}

PXW_AVX2_INLINE __m256i Channel256(int c, __m256i a, __m256i b, __m256i d)
{
    const auto& g = kMasks.gather[c];
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(a, simd::Load256(g[0])), _mm256_shuffle_epi8(b, simd::Load256(g[1]))),
        _mm256_shuffle_epi8(d, simd::Load256(g[2])));
}

PXW_AVX2_INLINE __m256i Weighted256(__m256i b, __m256i g, __m256i r)
{
    const __m256i wb = _mm256_set1_epi16(short(GreyMultiplier(kGreyBlueWeight)));
    const __m256i wg = _mm256_set1_epi16(short(GreyMultiplier(kGreyGreenWeight)));
    const __m256i wr = _mm256_set1_epi16(short(GreyMultiplier(kGreyRedWeight)));
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(r, wr), _mm256_mulhi_epu16(g, wg)),
                            _mm256_mulhi_epu16(b, wb));
}

// 32 pixels a step: the low halves of the registers hold pixels 0..15 and
// the high halves pixels 16..31, laid out as in the SSSE3 loop, since
// shuffles, unpacks and packs all stay within halves.
PXW_TARGET_AVX2 void GreyRowAvx2(BYTE* row, size_t pixels)
{
    using namespace simd;
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32, row += 96) {
        __m256i in[3];
        for (int r = 0; r < 3; ++r)
            in[r] = LoadPair(row + 16 * r);
        const __m256i blue = Channel256(0, in[0], in[1], in[2]);
        const __m256i green = Channel256(1, in[0], in[1], in[2]);
        const __m256i red = Channel256(2, in[0], in[1], in[2]);
        const __m256i lo = Weighted256(_mm256_unpacklo_epi8(blue, zero), _mm256_unpacklo_epi8(green, zero),
                                       _mm256_unpacklo_epi8(red, zero));
        const __m256i hi = Weighted256(_mm256_unpackhi_epi8(blue, zero), _mm256_unpackhi_epi8(green, zero),
                                       _mm256_unpackhi_epi8(red, zero));
        const __m256i grey = _mm256_packus_epi16(lo, hi);
        for (int r = 0; r < 3; ++r) {
            StorePair(row + 16 * r, _mm256_shuffle_epi8(grey, Load256(kMasks.scatter[r])));
        }
    }
    GreyRowScalar(row, pixels - i);
}

} // namespace

std::vector<Kernel<GreyRowFn>> GreyRowKernels()
{
    std::vector<Kernel<GreyRowFn>> kernels;
    if (CpuHasAvx2())
        kernels.push_back({"avx2", GreyRowAvx2});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", GreyRowSsse3});
    kernels.push_back({"table walk", GreyRowScalar});
    return kernels;
}

#else

std::vector<Kernel<GreyRowFn>> GreyRowKernels()
{
    return {{"table walk", GreyRowScalar}};
}

#endif

void GreyRow(BYTE* row, size_t pixels)
{
    static GreyRowFn* const best = GreyRowKernels().front().run;
    best(row, pixels);
}

} // namespace pxw
