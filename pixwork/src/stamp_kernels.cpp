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

// SSSE3: v128::StampRow.
#define PXW_VEC v128
#define PXW_VEC_TARGET PXW_TARGET_SSSE3
#include "stamp_template.h"

// AVX2: v256::StampRow.
#define PXW_VEC v256
#define PXW_VEC_TARGET PXW_TARGET_AVX2
#include "stamp_template.h"

} // namespace

std::vector<Kernel<StampRowFn>> StampRowKernels()
{
    std::vector<Kernel<StampRowFn>> kernels;
    if (CpuHasAvx2())
        kernels.push_back({"avx2", v256::StampRow});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", v128::StampRow});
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
