// The blur's row loops: a plain pixel walk, and SSE2 and AVX2 paths that
// compute the same bytes 16 or 32 bytes at a time.
//
// The fast paths work on the bytes of columns 1..width-2 in steps that may
// start at any byte, the last step ending at the last of those bytes (it
// overlaps the one before and writes the same bytes again).  Every read
// then stays within the 3*width bytes of its row.  Columns 0 and width-1
// go through the pixel walk.
#include "blur_rows.h"

namespace pxw {

namespace {

bool SamePixel(const BYTE* a, const BYTE* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

bool MarkRowWalk(BYTE* flags, const BYTE* before, const BYTE* row, const BYTE* after, size_t width, BYTE*)
{
    bool any = false;
    for (size_t c = 1; c + 1 < width; ++c) {
        const BYTE* p = row + 3 * c;
        const bool flat =
            SamePixel(p, before + 3 * c) && SamePixel(p, after + 3 * c) && SamePixel(p, p + 3) && SamePixel(p, p - 3);
        flags[3 * c] = flags[3 * c + 1] = flags[3 * c + 2] = flat ? 0 : 0xFF;
        any = any || !flat;
    }
    return any;
}

// A pixel's neighbours from the last in scan order to the first: the row
// (0 before, 1 its own, 2 after) and the column step.
constexpr int kLastToFirst[8][2] = {{2, 1}, {2, 0}, {2, -1}, {1, 1}, {1, -1}, {0, 1}, {0, 0}, {0, -1}};

// Columns [first, end) of a row of the result.
void BlendPixels(BYTE* out, const BYTE* const rows[3], const BYTE* const flags[3], size_t width, size_t first,
                 size_t end)
{
    for (size_t c = first; c < end; ++c) {
        const BYTE* centre = nullptr;
        for (const auto& n : kLastToFirst) {
            if ((n[1] < 0 && c == 0) || (n[1] > 0 && c + 1 == width))
                continue;
            const size_t i = 3 * (c + n[1]);
            if (flags[n[0]][i]) {
                centre = rows[n[0]] + i;
                break;
            }
        }
        const BYTE* own = rows[1] + 3 * c;
        BYTE* o = out + 3 * c;
        for (int k = 0; k < 3; ++k)
            o[k] = centre ? BYTE((own[k] + centre[k]) >> 1) : own[k];
    }
}

void BlendRowWalk(BYTE* out, const BYTE* const rows[3], const BYTE* const flags[3], size_t width)
{
    BlendPixels(out, rows, flags, width, 0, width);
}

// Phase masks for a step starting at byte k: load at k % 3 from these to
// get 0xFF on the bytes that are byte 0 (or byte 2) of their pixel.
struct PhaseMasks {
    alignas(64) BYTE first[64];
    alignas(64) BYTE last[64];
};

constexpr PhaseMasks MakePhaseMasks()
{
    PhaseMasks m{};
    for (int i = 0; i < 64; ++i) {
        m.first[i] = BYTE(i % 3 == 0 ? 0xFF : 0);
        m.last[i] = BYTE(i % 3 == 2 ? 0xFF : 0);
    }
    return m;
}

constexpr PhaseMasks kPhases = MakePhaseMasks();

// The byte at the same place in the pixel `step` columns from byte k.
inline size_t Beside(size_t k, int step)
{
    return k + size_t(3 * step);
}

// Calls step(k) for k = 3, 3 + n, ... and for the last step of n bytes
// ending where the bytes of column width-1 begin.  Needs 3*width >= 6 + n.
template <size_t n, typename Step>
inline void ForEachStep(size_t width, Step step)
{
    const size_t last = 3 * width - 3 - n;
    for (size_t k = 3; k < last; k += n)
        step(k);
    step(last);
}

} // namespace

#ifdef PXW_HAVE_SSE2

namespace {

using simd::Load;
using simd::Store;

// Byte-wise (a + b) >> 1: the rounding average less the bit it rounds up.
inline __m128i HalfSum(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// b where the mask byte is 0xFF, else a.
inline __m128i Select(__m128i a, __m128i b, __m128i mask)
{
    return _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, b), mask));
}

// Per byte of 16: 0xFF where the byte equals those of its pixel's four
// direct neighbours.
inline __m128i EqualBytes16(const BYTE* before, const BYTE* row, const BYTE* after, size_t k)
{
    const __m128i c = Load(row + k);
    return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(c, Load(before + k)), _mm_cmpeq_epi8(c, Load(after + k))),
                         _mm_and_si128(_mm_cmpeq_epi8(c, Load(row + k - 3)), _mm_cmpeq_epi8(c, Load(row + k + 3))));
}

// Flags of 16 bytes from the equal bytes around them: a pixel is flat when
// all three of its bytes are.
inline __m128i FlagBytes16(const BYTE* equal, size_t k)
{
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i first = Load(kPhases.first + k % 3), last = Load(kPhases.last + k % 3);
    const __m128i flat =
        _mm_and_si128(_mm_and_si128(_mm_and_si128(Load(equal + k), _mm_or_si128(Load(equal + k - 1), first)),
                                    _mm_or_si128(Load(equal + k - 2), _mm_xor_si128(last, ones))),
                      _mm_and_si128(_mm_or_si128(Load(equal + k + 1), last),
                                    _mm_or_si128(Load(equal + k + 2), _mm_xor_si128(first, ones))));
    return _mm_xor_si128(flat, ones);
}

bool MarkRowSse2(BYTE* flags, const BYTE* before, const BYTE* row, const BYTE* after, size_t width, BYTE* scratch)
{
    if (3 * width < 6 + 16)
        return MarkRowWalk(flags, before, row, after, width, scratch);
    ForEachStep<16>(width, [&](size_t k) { Store(scratch + k, EqualBytes16(before, row, after, k)); });
    __m128i any = _mm_setzero_si128();
    ForEachStep<16>(width, [&](size_t k) {
        const __m128i f = FlagBytes16(scratch, k);
        Store(flags + k, f);
        any = _mm_or_si128(any, f);
    });
    return _mm_movemask_epi8(any) != 0;
}

inline __m128i BlendStep16(const BYTE* const rows[3], const BYTE* const flags[3], size_t k)
{
    const __m128i own = Load(rows[1] + k);
    const __m128i lastFlags = Load(flags[2] + k + 3);
    __m128i centre;
    if (_mm_movemask_epi8(lastFlags) == 0xFFFF) {
        // The usual case inside a picture with texture.
        centre = Load(rows[2] + k + 3);
    } else {
        // The last flagged neighbour wins: select them first to last, the
        // own pixel standing where none is flagged (its own average).
        centre = own;
        for (int i = 7; i >= 1; --i) {
            const int q = kLastToFirst[i][0];
            const size_t at = Beside(k, kLastToFirst[i][1]);
            centre = Select(centre, Load(rows[q] + at), Load(flags[q] + at));
        }
        centre = Select(centre, Load(rows[2] + k + 3), lastFlags);
    }
    return HalfSum(own, centre);
}

void BlendRowSse2(BYTE* out, const BYTE* const rows[3], const BYTE* const flags[3], size_t width)
{
    if (3 * width < 6 + 16) {
        BlendPixels(out, rows, flags, width, 0, width);
        return;
    }
    ForEachStep<16>(width, [&](size_t k) { Store(out + k, BlendStep16(rows, flags, k)); });
    BlendPixels(out, rows, flags, width, 0, 1);
    BlendPixels(out, rows, flags, width, width - 1, width);
}

} // namespace

#endif

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

namespace v256 = simd::v256;

PXW_AVX2_INLINE __m256i HalfSum32(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

PXW_AVX2_INLINE __m256i EqualBytes32(const BYTE* before, const BYTE* row, const BYTE* after, size_t k)
{
    const __m256i c = v256::Load(row + k);
    return _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(c, v256::Load(before + k)), _mm256_cmpeq_epi8(c, v256::Load(after + k))),
        _mm256_and_si256(_mm256_cmpeq_epi8(c, v256::Load(row + k - 3)), _mm256_cmpeq_epi8(c, v256::Load(row + k + 3))));
}

PXW_AVX2_INLINE __m256i FlagBytes32(const BYTE* equal, size_t k)
{
    const __m256i ones = _mm256_set1_epi8(-1);
    const __m256i first = v256::Load(kPhases.first + k % 3), last = v256::Load(kPhases.last + k % 3);
    const __m256i flat = _mm256_and_si256(
        _mm256_and_si256(_mm256_and_si256(v256::Load(equal + k), _mm256_or_si256(v256::Load(equal + k - 1), first)),
                         _mm256_or_si256(v256::Load(equal + k - 2), _mm256_xor_si256(last, ones))),
        _mm256_and_si256(_mm256_or_si256(v256::Load(equal + k + 1), last),
                         _mm256_or_si256(v256::Load(equal + k + 2), _mm256_xor_si256(first, ones))));
    return _mm256_xor_si256(flat, ones);
}

PXW_TARGET_AVX2 bool MarkRowAvx2(BYTE* flags, const BYTE* before, const BYTE* row, const BYTE* after, size_t width,
                                 BYTE* scratch)
{
    if (3 * width < 6 + 32)
        return MarkRowWalk(flags, before, row, after, width, scratch);
    const size_t last = 3 * width - 3 - 32;
    for (size_t k = 3; k < last; k += 32)
        v256::Store(scratch + k, EqualBytes32(before, row, after, k));
    v256::Store(scratch + last, EqualBytes32(before, row, after, last));
    __m256i any = _mm256_setzero_si256();
    for (size_t k = 3; k < last; k += 32) {
        const __m256i f = FlagBytes32(scratch, k);
        v256::Store(flags + k, f);
        any = _mm256_or_si256(any, f);
    }
    const __m256i f = FlagBytes32(scratch, last);
    v256::Store(flags + last, f);
    any = _mm256_or_si256(any, f);
    return !_mm256_testz_si256(any, any);
}

PXW_AVX2_INLINE __m256i BlendStep32(const BYTE* const rows[3], const BYTE* const flags[3], size_t k)
{
    const __m256i own = v256::Load(rows[1] + k);
    const __m256i lastFlags = v256::Load(flags[2] + k + 3);
    __m256i centre;
    if (_mm256_movemask_epi8(lastFlags) == -1) {
        centre = v256::Load(rows[2] + k + 3);
    } else {
        centre = own;
        for (int i = 7; i >= 1; --i) {
            const int q = kLastToFirst[i][0];
            const size_t at = Beside(k, kLastToFirst[i][1]);
            centre = _mm256_blendv_epi8(centre, v256::Load(rows[q] + at), v256::Load(flags[q] + at));
        }
        centre = _mm256_blendv_epi8(centre, v256::Load(rows[2] + k + 3), lastFlags);
    }
    return HalfSum32(own, centre);
}

PXW_TARGET_AVX2 void BlendRowAvx2(BYTE* out, const BYTE* const rows[3], const BYTE* const flags[3], size_t width)
{
    if (3 * width < 6 + 32) {
        BlendPixels(out, rows, flags, width, 0, width);
        return;
    }
    const size_t last = 3 * width - 3 - 32;
    for (size_t k = 3; k < last; k += 32)
        v256::Store(out + k, BlendStep32(rows, flags, k));
    v256::Store(out + last, BlendStep32(rows, flags, last));
    BlendPixels(out, rows, flags, width, 0, 1);
    BlendPixels(out, rows, flags, width, width - 1, width);
}

} // namespace

#endif

std::vector<Kernel<const BlurRowLoops>> BlurRowKernels()
{
    std::vector<Kernel<const BlurRowLoops>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    static const BlurRowLoops avx2{MarkRowAvx2, BlendRowAvx2};
    if (CpuHasAvx2())
        kernels.push_back({"avx2", &avx2});
#endif
#ifdef PXW_HAVE_SSE2
    static const BlurRowLoops sse2{MarkRowSse2, BlendRowSse2};
    kernels.push_back({"sse2", &sse2});
#endif
    static const BlurRowLoops walk{MarkRowWalk, BlendRowWalk};
    kernels.push_back({"pixel walk", &walk});
    return kernels;
}

} // namespace pxw
