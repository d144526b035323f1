// The grey-scale vector loop, written once for every vector width
// (simd.h).  grey_kernels.cpp includes this once per width, having defined
//   PXW_VEC         the width's namespace in simd: v128 or v256;
//   PXW_VEC_TARGET  the attribute of its loop.
// Each inclusion defines GreyRow in namespace PXW_VEC.

namespace PXW_VEC {

using namespace simd::PXW_VEC;

// Channel c of the pixels in registers a, b and d, one byte a pixel.
PXW_VEC_TARGET PXW_FORCE_INLINE Vec Channel(int c, Vec a, Vec b, Vec d)
{
    const auto& g = kMasks.gather[c];
    return Or(Or(Shuffle8(a, Load(g[0])), Shuffle8(b, Load(g[1]))), Shuffle8(d, Load(g[2])));
}

// Red, green and blue shares of the pixels in 16-bit lanes, one multiply each.
PXW_VEC_TARGET PXW_FORCE_INLINE Vec Weighted(Vec b, Vec g, Vec r)
{
    const Vec wb = Set16(GreyMultiplier(kGreyBlueWeight));
    const Vec wg = Set16(GreyMultiplier(kGreyGreenWeight));
    const Vec wr = Set16(GreyMultiplier(kGreyRedWeight));
    return Add16(Add16(MulHiU16(r, wr), MulHiU16(g, wg)), MulHiU16(b, wb));
}

// kWidth pixels a step, in three registers (LoadRuns).
PXW_VEC_TARGET void GreyRow(BYTE* row, size_t pixels)
{
    const Vec zero = Zero();
    size_t i = 0;
    for (; i + kWidth <= pixels; i += kWidth, row += 3 * kWidth) {
        Vec in[3];
        for (int r = 0; r < 3; ++r)
            in[r] = LoadRuns(row + 16 * r);
        const Vec blue = Channel(0, in[0], in[1], in[2]);
        const Vec green = Channel(1, in[0], in[1], in[2]);
        const Vec red = Channel(2, in[0], in[1], in[2]);
        const Vec lo = Weighted(UnpackLo8(blue, zero), UnpackLo8(green, zero), UnpackLo8(red, zero));
        const Vec hi = Weighted(UnpackHi8(blue, zero), UnpackHi8(green, zero), UnpackHi8(red, zero));
        const Vec grey = PackUs16(lo, hi);
        for (int r = 0; r < 3; ++r)
            StoreRuns(row + 16 * r, Shuffle8(grey, Load(kMasks.scatter[r])));
    }
    GreyRowScalar(row, pixels - i);
}

} // namespace PXW_VEC

#undef PXW_VEC
#undef PXW_VEC_TARGET
