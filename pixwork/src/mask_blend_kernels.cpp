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

} // namespace

#endif

#ifdef PXW_HAVE_SSE2

namespace {

// The table walk under the name of the vector loops, which hand it the
// bytes left over.
namespace table {

void BlendBytes(BYTE* target, const BYTE* source, const BYTE* mask, size_t first, size_t count)
{
    BlendBytesByTable(target, source, mask, first, count);
}

} // namespace table

// SSE2: v128::BlendBytes and v128::BlendByMask; SSSE3: v128::BlendByPixelMask.
#define PXW_VEC v128
#define PXW_VEC_TARGET
#ifdef PXW_HAVE_SSSE3_DISPATCH
#define PXW_VEC_SHUFFLE_TARGET PXW_TARGET_SSSE3
#endif
#define PXW_VEC_REST table
#include "mask_blend_template.h"

} // namespace

#endif

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

// AVX2: v256::BlendByMask, the SSE2 loop taking the rest, and
// v256::BlendByPixelMask.
#define PXW_VEC v256
#define PXW_VEC_TARGET PXW_TARGET_AVX2
#define PXW_VEC_SHUFFLE_TARGET PXW_TARGET_AVX2
#define PXW_VEC_REST v128
#include "mask_blend_template.h"

} // namespace

#endif

std::vector<Kernel<BlendByMaskFn>> BlendByMaskKernels()
{
    std::vector<Kernel<BlendByMaskFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    if (CpuHasAvx2())
        kernels.push_back({"avx2", v256::BlendByMask});
#endif
#ifdef PXW_HAVE_SSE2
    kernels.push_back({"sse2", v128::BlendByMask});
#endif
    kernels.push_back({"table walk", BlendByMaskTable});
    return kernels;
}

std::vector<Kernel<BlendByPixelMaskFn>> BlendByPixelMaskKernels()
{
    std::vector<Kernel<BlendByPixelMaskFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    if (CpuHasAvx2())
        kernels.push_back({"avx2", v256::BlendByPixelMask});
    if (CpuHasSsse3())
        kernels.push_back({"ssse3", v128::BlendByPixelMask});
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
