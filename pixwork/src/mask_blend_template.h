// The mixes' vector loops through a mask, written once for every vector
// width (simd.h).  mask_blend_kernels.cpp includes this once per width,
// having defined
//   PXW_VEC                 the width's namespace in simd: v128 or v256;
//   PXW_VEC_TARGET          the attribute of its loops;
//   PXW_VEC_SHUFFLE_TARGET  that of its loops that shuffle bytes, where
//                           the processor may have them at all;
//   PXW_VEC_REST            the namespace whose BlendBytes takes the bytes a
//                           whole register no longer covers.
// Each inclusion defines BlendBytes and BlendByMask in namespace PXW_VEC,
// and BlendByPixelMask with PXW_VEC_SHUFFLE_TARGET.

namespace PXW_VEC {

using namespace simd::PXW_VEC;

// kWidth bytes of target blended with source through kWidth weights (mask
// bytes): p = m * 100 >> 8 is PercentTable[m], and each share
// floor(v * p / 100) is Share.
PXW_VEC_TARGET PXW_FORCE_INLINE Vec Blend(Vec t, Vec s, Vec m)
{
    const Vec zero = Zero(), hundred = Set16(100);
    Vec half[2];
    for (int h = 0; h < 2; ++h) {
        const Vec m16 = h ? UnpackHi8(m, zero) : UnpackLo8(m, zero);
        const Vec s16 = h ? UnpackHi8(s, zero) : UnpackLo8(s, zero);
        const Vec t16 = h ? UnpackHi8(t, zero) : UnpackLo8(t, zero);
        const Vec p = ShiftRight16<8>(MulLo16(m16, hundred));
        half[h] = Add16(Share(s16, p), Share(t16, Sub16(hundred, p)));
    }
    return PackUs16(half[0], half[1]);
}

// Bytes [first, count), kWidth a step.
PXW_VEC_TARGET void BlendBytes(BYTE* target, const BYTE* source, const BYTE* mask, size_t first, size_t count)
{
    size_t i = first;
    for (; i + kWidth <= count; i += kWidth)
        Store(target + i, Blend(Load(target + i), Load(source + i), Load(mask + i)));
    PXW_VEC_REST::BlendBytes(target, source, mask, i, count);
}

PXW_VEC_TARGET void BlendByMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t count)
{
    BlendBytes(target, source, mask, 0, count);
}

#ifdef PXW_VEC_SHUFFLE_TARGET

// kWidth pixels a step, in three registers (LoadRuns): each byte's weight
// picked from the mask (kMaskLoad, kSpread).
PXW_VEC_SHUFFLE_TARGET void BlendByPixelMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels)
{
    size_t j = 0;
    for (; j + kWidth <= pixels; j += kWidth) {
        BYTE* t = target + 3 * j;
        const BYTE* s = source + 3 * j;
        const BYTE* m = mask + 3 * j;
        Vec out[3];
        for (int r = 0; r < 3; ++r) {
            const Vec weights = Shuffle8(LoadRuns(m + kMaskLoad[r]), Load(kSpread.spread[r]));
            out[r] = Blend(LoadRuns(t + 16 * r), LoadRuns(s + 16 * r), weights);
        }
        for (int r = 0; r < 3; ++r)
            StoreRuns(t + 16 * r, out[r]);
    }
    BlendPixelsByTable(target, source, mask, j, pixels);
}

#endif

} // namespace PXW_VEC

#undef PXW_VEC
#undef PXW_VEC_TARGET
#undef PXW_VEC_SHUFFLE_TARGET
#undef PXW_VEC_REST
