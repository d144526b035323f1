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

// SSSE3: v128::SwapRedBlue.
#define PXW_VEC v128
#define PXW_VEC_TARGET PXW_TARGET_SSSE3
#include "swap_template.h"

// AVX2: v256::SwapRedBlue.
#define PXW_VEC v256
#define PXW_VEC_TARGET PXW_TARGET_AVX2
#include "swap_template.h"

} // namespace

std::vector<Kernel<SwapRedBlueRowFn>> SwapRedBlueRowKernels()
{
    std::vector<Kernel<SwapRedBlueRowFn>> kernels;
    if (CpuHasAvx2())
        kernels.push_back({"avx2", v256::SwapRedBlue});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", v128::SwapRedBlue});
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
