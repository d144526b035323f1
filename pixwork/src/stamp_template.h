// The watermark's vector loop, written once for every vector width
// (simd.h).  stamp_kernels.cpp includes this once per width, having defined
//   PXW_VEC         the width's namespace in simd: v128 or v256;
//   PXW_VEC_TARGET  the attribute of its loop.
// Each inclusion defines StampRow in namespace PXW_VEC.

namespace PXW_VEC {

using namespace simd::PXW_VEC;

// kWidth pixels a step, in three registers (LoadRuns).
PXW_VEC_TARGET void StampRow(BYTE* target, const BYTE* mark, size_t pixels, bool oddColumns)
{
    size_t j = 0;
    for (; j + kWidth <= pixels; j += kWidth) {
        BYTE* t = target + 3 * j;
        const BYTE* s = mark + 3 * j;
        Vec grey[3];
        for (int r = 0; r < 3; ++r)
            grey[r] = Shuffle8(LoadRuns(s + kMarkLoad[r]), Load(kStampMasks.spread[r]));
        for (int r = 0; r < 3; ++r)
            StoreRuns(t + 16 * r, Select(LoadRuns(t + 16 * r), grey[r], Load(kStampMasks.stamped[oddColumns][r])));
    }
    StampPixels(target, mark, j, pixels, oddColumns);
}

} // namespace PXW_VEC

#undef PXW_VEC
#undef PXW_VEC_TARGET
