// The vector loop of the red-blue swap, written once for every vector width
// (simd.h).  swap_kernels.cpp includes this once per width, having defined
//   PXW_VEC         the width's namespace in simd: v128 or v256;
//   PXW_VEC_TARGET  the attribute of its loop.
// Each inclusion defines SwapRedBlue in namespace PXW_VEC.

namespace PXW_VEC {

using namespace simd::PXW_VEC;

// kWidth pixels a step, in three registers (LoadRuns).
PXW_VEC_TARGET void SwapRedBlue(BYTE* target, const BYTE* source, size_t pixels)
{
    size_t i = 0;
    for (; i + kWidth <= pixels; i += kWidth) {
        const BYTE* s = source + 3 * i;
        BYTE* t = target + 3 * i;
        for (int r = 0; r < 3; ++r)
            StoreRuns(t + 16 * r, Or(Shuffle8(LoadRuns(s + kLoad[r][0]), Load(kSwap.pick[r][0])),
                                     Shuffle8(LoadRuns(s + kLoad[r][1]), Load(kSwap.pick[r][1]))));
    }
    SwapPixels(target, source, i, pixels);
}

} // namespace PXW_VEC

#undef PXW_VEC
#undef PXW_VEC_TARGET
