#include "mask_blend_kernels.h"

#include "tables.h"

namespace pxw {

namespace {

// Bytes [first, count).
void BlendBytesByTable(BYTE* target, const BYTE* source, const BYTE* mask, size_t first, size_t count)
{
    for (size_t i = first; i < count; ++i) {
        const int p = EffectTables::PercentTable[mask[i]];
        target[i] = BYTE(FadeRow(p)[source[i]] + FadeRow(100 - p)[target[i]]);
    }
}

void BlendByMaskTable(BYTE* target, const BYTE* source, const BYTE* mask, size_t count)
{
    BlendBytesByTable(target, source, mask, 0, count);
}

// Pixels [first, pixels).
void BlendPixelsByTable(BYTE* target, const BYTE* source, const BYTE* mask, size_t first, size_t pixels)
{
    for (size_t j = first; j < pixels; ++j) {
        const int p = EffectTables::PercentTable[mask[3 * j]];
        const BYTE* rowS = FadeRow(p);
        const BYTE* rowT = FadeRow(100 - p);
        BYTE* t = target + 3 * j;
        const BYTE* s = source + 3 * j;
        for (int k = 0; k < 3; ++k)
            t[k] = BYTE(rowS[s[k]] + rowT[t[k]]);
    }
}

void BlendByPixelMaskTable(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels)
{
    BlendPixelsByTable(target, source, mask, 0, pixels);
}

} // namespace

#ifdef PXW_HAVE_SSE2

namespace {

// 16 bytes of target blended with source through 16 weights (mask bytes):
// p = m * 100 >> 8 is PercentTable[m], and each share floor(v * p / 100)
// is simd::Share.
inline __m128i Blend16(__m128i t, __m128i s, __m128i m)
{
    using simd::Share;
    const __m128i zero = _mm_setzero_si128(), hundred = _mm_set1_epi16(100);
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i m16 = h ? _mm_unpackhi_epi8(m, zero) : _mm_unpacklo_epi8(m, zero);
        const __m128i s16 = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
        const __m128i t16 = h ? _mm_unpackhi_epi8(t, zero) : _mm_unpacklo_epi8(t, zero);
        const __m128i p = _mm_srli_epi16(_mm_mullo_epi16(m16, hundred), 8);
        half[h] = _mm_add_epi16(Share(s16, p), Share(t16, _mm_sub_epi16(hundred, p)));
    }
    return _mm_packus_epi16(half[0], half[1]);
}

// Bytes [first, count), 16 a step, the rest by the table.
void BlendBytesSse2(BYTE* target, const BYTE* source, const BYTE* mask, size_t first, size_t count)
{
    using namespace simd;
    size_t i = first;
    for (; i + 16 <= count; i += 16)
        Store(target + i, Blend16(Load(target + i), Load(source + i), Load(mask + i)));
    BlendBytesByTable(target, source, mask, i, count);
}

void BlendByMaskSse2(BYTE* target, const BYTE* source, const BYTE* mask, size_t count)
{
    BlendBytesSse2(target, source, mask, 0, count);
}

} // namespace

#endif

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

// 16 pixels are three 16-byte registers.  Register r takes each byte's
// weight from the 16 mask bytes loaded at kMaskLoad[r], which hold the
// first byte of every pixel the register touches; Spread[r] picks it.  Each
// mask is written twice, for the two halves of an AVX2 register.
constexpr size_t kMaskLoad[3] = {0, 15, 30};

struct SpreadMasks {
    alignas(32) BYTE spread[3][32];
};

constexpr SpreadMasks MakeSpreadMasks()
{
    SpreadMasks m{};
    for (int half = 0; half < 32; half += 16)
        for (int r = 0; r < 3; ++r)
            for (int b = 0; b < 16; ++b)
                m.spread[r][half + b] = BYTE(3 * ((16 * r + b) / 3) - int(kMaskLoad[r]));
    return m;
}

constexpr SpreadMasks kSpread = MakeSpreadMasks();

PXW_TARGET_SSSE3 void BlendByPixelMaskSsse3(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels)
{
    using namespace simd;
    size_t j = 0;
    for (; j + 16 <= pixels; j += 16) {
        BYTE* t = target + 3 * j;
        const BYTE* s = source + 3 * j;
        const BYTE* m = mask + 3 * j;
        __m128i out[3];
        for (int r = 0; r < 3; ++r) {
            const __m128i weights = _mm_shuffle_epi8(Load(m + kMaskLoad[r]), Load(kSpread.spread[r]));
            out[r] = Blend16(Load(t + 16 * r), Load(s + 16 * r), weights);
        }
        for (int r = 0; r < 3; ++r)
            Store(t + 16 * r, out[r]);
    }
    BlendPixelsByTable(target, source, mask, j, pixels);
}

PXW_AVX2_INLINE __m256i Blend32(__m256i t, __m256i s, __m256i m)
{
    using simd::Share256;
    const __m256i zero = _mm256_setzero_si256(), hundred = _mm256_set1_epi16(100);
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i m16 = h ? _mm256_unpackhi_epi8(m, zero) : _mm256_unpacklo_epi8(m, zero);
        const __m256i s16 = h ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
        const __m256i t16 = h ? _mm256_unpackhi_epi8(t, zero) : _mm256_unpacklo_epi8(t, zero);
        const __m256i p = _mm256_srli_epi16(_mm256_mullo_epi16(m16, hundred), 8);
        half[h] = _mm256_add_epi16(Share256(s16, p), Share256(t16, _mm256_sub_epi16(hundred, p)));
    }
    return _mm256_packus_epi16(half[0], half[1]);
}

PXW_TARGET_AVX2 void BlendByMaskAvx2(BYTE* target, const BYTE* source, const BYTE* mask, size_t count)
{
    using namespace simd;
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
        Store256(target + i, Blend32(Load256(target + i), Load256(source + i), Load256(mask + i)));
    BlendBytesSse2(target, source, mask, i, count);
}

// 32 pixels a step (simd::LoadPair).
PXW_TARGET_AVX2 void BlendByPixelMaskAvx2(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels)
{
    using namespace simd;
    size_t j = 0;
    for (; j + 32 <= pixels; j += 32) {
        BYTE* t = target + 3 * j;
        const BYTE* s = source + 3 * j;
        const BYTE* m = mask + 3 * j;
        __m256i out[3];
        for (int r = 0; r < 3; ++r) {
            const __m256i weights = _mm256_shuffle_epi8(LoadPair(m + kMaskLoad[r]), Load256(kSpread.spread[r]));
            out[r] = Blend32(LoadPair(t + 16 * r), LoadPair(s + 16 * r), weights);
        }
        for (int r = 0; r < 3; ++r)
            StorePair(t + 16 * r, out[r]);
    }
    BlendPixelsByTable(target, source, mask, j, pixels);
}

} // namespace

#endif

std::vector<Kernel<BlendByMaskFn>> BlendByMaskKernels()
{
    std::vector<Kernel<BlendByMaskFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    if (CpuHasAvx2())
        kernels.push_back({"avx2", BlendByMaskAvx2});
#endif
#ifdef PXW_HAVE_SSE2
    kernels.push_back({"sse2", BlendByMaskSse2});
#endif
    kernels.push_back({"table walk", BlendByMaskTable});
    return kernels;
}

std::vector<Kernel<BlendByPixelMaskFn>> BlendByPixelMaskKernels()
{
    std::vector<Kernel<BlendByPixelMaskFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    if (CpuHasAvx2())
        kernels.push_back({"avx2", BlendByPixelMaskAvx2});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", BlendByPixelMaskSsse3});
#endif
    kernels.push_back({"table walk", BlendByPixelMaskTable});
    return kernels;
}

// A walk that reads bytes it wrote before gives its chained result only
// byte by byte.
void BlendByMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t count)
{
    if (ReadsOwnWrites(target, source, count) || ReadsOwnWrites(target, mask, count)) {
        BlendByMaskTable(target, source, mask, count);
        return;
    }
    static BlendByMaskFn* const best = BlendByMaskKernels().front().run;
    best(target, source, mask, count);
}

void BlendByPixelMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels)
{
    const size_t bytes = 3 * pixels;
    if (ReadsOwnWrites(target, source, bytes) || ReadsOwnWrites(target, mask, bytes)) {
        BlendByPixelMaskTable(target, source, mask, pixels);
        return;
    }
    static BlendByPixelMaskFn* const best = BlendByPixelMaskKernels().front().run;
    best(target, source, mask, pixels);
}

} // namespace pxw
