// The fades' vector loops, written once for every vector width (simd.h).
// fade_kernels.cpp includes this once per width, having defined
//   PXW_VEC         the width's namespace in simd: v128 or v256;
//   PXW_VEC_TARGET  the attribute of its loops;
//   PXW_VEC_REST    the namespace whose loops of the same names take the
//                   bytes a whole register no longer covers.
// Each inclusion defines FadeBytes and FadeWords in namespace PXW_VEC.

namespace PXW_VEC {

using namespace simd::PXW_VEC;

// kWidth bytes of t faded with kWidth bytes of s: t carries pT, s carries pS.
PXW_VEC_TARGET PXW_FORCE_INLINE Vec Fade(Vec t, Vec s, Vec pT, Vec pS)
{
    const Vec zero = Zero();
    const Vec lo = Add16(Share(UnpackLo8(t, zero), pT), Share(UnpackLo8(s, zero), pS));
    const Vec hi = Add16(Share(UnpackHi8(t, zero), pT), Share(UnpackHi8(s, zero), pS));
    return PackUs16(lo, hi);
}

PXW_VEC_TARGET void FadeBytes(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    const Vec pT = Set16(pTarget), pS = Set16(100 - pTarget);
    size_t i = 0;
    for (; i + kWidth <= count; i += kWidth)
        Store(target + i, Fade(Load(target + i), Load(source + i), pT, pS));
    PXW_VEC_REST::FadeBytes(target + i, source + i, count - i, pTarget);
}

// 5-6-5 words, widened to 8-bit channels by shifting and narrowed back.
PXW_VEC_TARGET void FadeWords(WORD* words, size_t count, int p, const BYTE add[3])
{
    const Vec p16 = Set16(p);
    const Vec addB = Set16(add[0]), addG = Set16(add[1]), addR = Set16(add[2]);
    const Vec mask5 = Set16(0x1F), mask6 = Set16(0x3F);
    constexpr size_t kWords = kWidth / 2;
    size_t i = 0;
    for (; i + kWords <= count; i += kWords) {
        const Vec w = Load(words + i);
        const Vec b8 = ShiftLeft16<3>(And(w, mask5));
        const Vec g8 = ShiftLeft16<2>(And(ShiftRight16<5>(w), mask6));
        const Vec r8 = ShiftLeft16<3>(ShiftRight16<11>(w));
        const Vec nb = ShiftRight16<3>(Add16(Share(b8, p16), addB));
        const Vec ng = ShiftRight16<2>(Add16(Share(g8, p16), addG));
        const Vec nr = ShiftRight16<3>(Add16(Share(r8, p16), addR));
        Store(words + i, Or(nb, Or(ShiftLeft16<5>(ng), ShiftLeft16<11>(nr))));
    }
    PXW_VEC_REST::FadeWords(words + i, count - i, p, add);
}

} // namespace PXW_VEC

#undef PXW_VEC
#undef PXW_VEC_TARGET
#undef PXW_VEC_REST
