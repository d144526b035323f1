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

// SSSE3: v128::GreyRow.
#define PXW_VEC v128
#define PXW_VEC_TARGET PXW_TARGET_SSSE3
#include "grey_template.h"

// AVX2: v256::GreyRow; the low halves of its registers hold pixels 0..15,
// the high halves pixels 16..31.
#define PXW_VEC v256
#define PXW_VEC_TARGET PXW_TARGET_AVX2
#include "grey_template.h"

} // namespace

std::vector<Kernel<GreyRowFn>> GreyRowKernels()
{
    std::vector<Kernel<GreyRowFn>> kernels;
    if (CpuHasAvx2())
        kernels.push_back({"avx2", v256::GreyRow});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", v128::GreyRow});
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
