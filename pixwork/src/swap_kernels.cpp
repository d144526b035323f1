#include "swap_kernels.h"

namespace pxw {

namespace {

void SwapPixels(BYTE* target, const BYTE* source, size_t first, size_t pixels)
{
    for (size_t i = first; i < pixels; ++i) {
        target[3 * i] = source[3 * i + 2];
        target[3 * i + 1] = source[3 * i + 1];
        target[3 * i + 2] = source[3 * i];
    }
}

void SwapRedBlueWalk(BYTE* target, const BYTE* source, size_t pixels)
{
    SwapPixels(target, source, 0, pixels);
}

} // namespace

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

// 16 pixels are three 16-byte registers.  Register r of the result takes
// each byte from one of two 16-byte loads of the source, at kLoad[r][0] and
// kLoad[r][1], which between them hold every byte it needs; Pick[r][0..1]
// are the shuffles, 0x80 where the other load gives the byte.  Each is
// written twice, for the two halves of an AVX2 register.
constexpr int kLoad[3][2] = {{0, 2}, {15, 17}, {30, 32}};

struct SwapMasks {
    alignas(32) BYTE pick[3][2][32];
};

constexpr SwapMasks MakeSwapMasks()
{
    SwapMasks m{};
    for (int half = 0; half < 32; half += 16)
        for (int r = 0; r < 3; ++r)
            for (int b = 0; b < 16; ++b) {
                const int pos = 16 * r + b, from = 3 * (pos / 3) + 2 - pos % 3;
                const bool first = from - kLoad[r][0] < 16;
                m.pick[r][0][half + b] = BYTE(first ? from - kLoad[r][0] : 0x80);
                m.pick[r][1][half + b] = BYTE(first ? 0x80 : from - kLoad[r][1]);
            }
    return m;
}

constexpr SwapMasks kSwap = MakeSwapMasks();

PXW_TARGET_SSSE3 void SwapRedBlueSsse3(BYTE* target, const BYTE* source, size_t pixels)
{
    using namespace simd;
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const BYTE* s = source + 3 * i;
        BYTE* t = target + 3 * i;
        for (int r = 0; r < 3; ++r)
            Store(t + 16 * r, _mm_or_si128(_mm_shuffle_epi8(Load(s + kLoad[r][0]), Load(kSwap.pick[r][0])),
                                           _mm_shuffle_epi8(Load(s + kLoad[r][1]), Load(kSwap.pick[r][1]))));
    }
    SwapPixels(target, source, i, pixels);
}

// 32 pixels a step (simd::LoadPair).
PXW_TARGET_AVX2 void SwapRedBlueAvx2(BYTE* target, const BYTE* source, size_t pixels)
{
    using namespace simd;
    size_t i = 0;
    for (; i + 32 <= pixels; i += 32) {
        const BYTE* s = source + 3 * i;
        BYTE* t = target + 3 * i;
        for (int r = 0; r < 3; ++r)
            StorePair(t + 16 * r,
                      _mm256_or_si256(_mm256_shuffle_epi8(LoadPair(s + kLoad[r][0]), Load256(kSwap.pick[r][0])),
                                      _mm256_shuffle_epi8(LoadPair(s + kLoad[r][1]), Load256(kSwap.pick[r][1]))));
    }
    SwapPixels(target, source, i, pixels);
}

} // namespace

std::vector<Kernel<SwapRedBlueRowFn>> SwapRedBlueRowKernels()
{
    std::vector<Kernel<SwapRedBlueRowFn>> kernels;
    if (CpuHasAvx2())
        kernels.push_back({"avx2", SwapRedBlueAvx2});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", SwapRedBlueSsse3});
    kernels.push_back({"pixel walk", SwapRedBlueWalk});
    return kernels;
}

#else

std::vector<Kernel<SwapRedBlueRowFn>> SwapRedBlueRowKernels()
{
    return {{"pixel walk", SwapRedBlueWalk}};
}

#endif

void SwapRedBlueRow(BYTE* target, const BYTE* source, size_t pixels)
{
    static SwapRedBlueRowFn* const best = SwapRedBlueRowKernels().front().run;
    best(target, source, pixels);
}

} // namespace pxw
