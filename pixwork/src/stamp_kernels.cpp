#include "stamp_kernels.h"

namespace pxw {

namespace {

// Pixels [first, pixels) of the row.
void StampPixels(BYTE* target, const BYTE* mark, size_t first, size_t pixels, bool oddColumns)
{
    for (size_t j = first + ((first % 2 == 1) != oddColumns); j < pixels; j += 2) {
        const BYTE grey = mark[3 * j];
        target[3 * j] = target[3 * j + 1] = target[3 * j + 2] = grey;
    }
}

void StampRowWalk(BYTE* target, const BYTE* mark, size_t pixels, bool oddColumns)
{
    StampPixels(target, mark, 0, pixels, oddColumns);
}

} // namespace

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

// 16 pixels are three 16-byte registers.  Register r of the result takes
// its bytes from the 16 mark bytes loaded at kMarkLoad[r], which hold the
// first byte of every pixel the register touches; Spread[r] picks it for
// each byte.  Stamped[odd][r] is 0xFF on the bytes of stamped pixels.  Each
// is written twice, for the two halves of an AVX2 register.
constexpr size_t kMarkLoad[3] = {0, 15, 30};

struct StampMasks {
    alignas(32) BYTE spread[3][32];
    alignas(32) BYTE stamped[2][3][32];
};

constexpr StampMasks MakeStampMasks()
{
    StampMasks m{};
    for (int half = 0; half < 32; half += 16)
        for (int r = 0; r < 3; ++r)
            for (int b = 0; b < 16; ++b) {
                const int pos = 16 * r + b, pixel = pos / 3;
                m.spread[r][half + b] = BYTE(3 * pixel - int(kMarkLoad[r]));
                for (int odd = 0; odd < 2; ++odd)
                    m.stamped[odd][r][half + b] = BYTE(pixel % 2 == odd ? 0xFF : 0);
            }
    return m;
}

constexpr StampMasks kStampMasks = MakeStampMasks();

PXW_TARGET_SSSE3 void StampRowSsse3(BYTE* target, const BYTE* mark, size_t pixels, bool oddColumns)
{
    using namespace simd;
    size_t j = 0;
    for (; j + 16 <= pixels; j += 16) {
        BYTE* t = target + 3 * j;
        const BYTE* s = mark + 3 * j;
        __m128i grey[3];
        for (int r = 0; r < 3; ++r)
            grey[r] = _mm_shuffle_epi8(Load(s + kMarkLoad[r]), Load(kStampMasks.spread[r]));
        for (int r = 0; r < 3; ++r) {
            const __m128i stamped = Load(kStampMasks.stamped[oddColumns][r]);
            const __m128i kept = Load(t + 16 * r);
            Store(t + 16 * r, _mm_or_si128(_mm_and_si128(stamped, grey[r]), _mm_andnot_si128(stamped, kept)));
        }
    }
    StampPixels(target, mark, j, pixels, oddColumns);
}

// 32 pixels a step (simd::LoadPair).
PXW_TARGET_AVX2 void StampRowAvx2(BYTE* target, const BYTE* mark, size_t pixels, bool oddColumns)
{
    using namespace simd;
    size_t j = 0;
    for (; j + 32 <= pixels; j += 32) {
        BYTE* t = target + 3 * j;
        const BYTE* s = mark + 3 * j;
        __m256i grey[3];
        for (int r = 0; r < 3; ++r)
            grey[r] = _mm256_shuffle_epi8(LoadPair(s + kMarkLoad[r]), Load256(kStampMasks.spread[r]));
        for (int r = 0; r < 3; ++r) {
            StorePair(t + 16 * r,
                      _mm256_blendv_epi8(LoadPair(t + 16 * r), grey[r], Load256(kStampMasks.stamped[oddColumns][r])));
        }
    }
    StampPixels(target, mark, j, pixels, oddColumns);
}

} // namespace

std::vector<Kernel<StampRowFn>> StampRowKernels()
{
    std::vector<Kernel<StampRowFn>> kernels;
    if (CpuHasAvx2())
        kernels.push_back({"avx2", StampRowAvx2});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", StampRowSsse3});
    kernels.push_back({"pixel walk", StampRowWalk});
    return kernels;
}

#else

std::vector<Kernel<StampRowFn>> StampRowKernels()
{
    return {{"pixel walk", StampRowWalk}};
}

#endif

void StampRow(BYTE* target, const BYTE* mark, size_t pixels, bool oddColumns)
{
    static StampRowFn* const best = StampRowKernels().front().run;
    best(target, mark, pixels, oddColumns);
}

} // namespace pxw
