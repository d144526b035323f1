/*
 * Fades bytes towards other bytes or towards a fixed colour, as a sum of two shares that are each
 * truncated on their own. The public entry points either walk the fade tables or hand the work to
 * vector loops stamped out from a shared template for each register width. Byte and word fades
 * pick their loop once from a kernel list ordered by preference, while the 24-bit row fade has a
 * single SSE2 loop. Whatever a whole register cannot cover passes down to the next narrower loop
 * and finally to the table walk.
 */
#include "fade_kernels.h"

#include "simd.h"
#include "tables.h"

namespace pxw {

void FadeBytesScalar(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    // Each share is floored before the sum, so equal inputs can come out one lower: 255 with 255
    // at 33 gives 84 + 170 = 254.
    const BYTE* rowT = FadeRow(pTarget);
    const BYTE* rowS = FadeRow(100 - pTarget);
    for (size_t i = 0; i < count; ++i)
        target[i] = BYTE(rowT[target[i]] + rowS[source[i]]);
}

namespace {

// Bytes [first, bytes) of a run of 24-bit pixels; byte i is channel i % 3.
void FadeColorBytesScalar(BYTE* row, size_t first, size_t bytes, int p, const BYTE add[3])
{
    const BYTE* rowP = FadeRow(p);
    for (size_t i = first; i < bytes; ++i)
        row[i] = BYTE(rowP[row[i]] + add[i % 3]);
}

void FadeWordsScalar(WORD* words, size_t first, size_t count, int p, const BYTE add[3])
{
    const BYTE* rowP = FadeRow(p);
    for (size_t i = first; i < count; ++i) {
        // At p = 50 with a blue share of 127, a blue field of 31 widens to 248, fades to 124 + 127
        // = 251 and narrows back to 31.
        const unsigned w = words[i];
        // Widened by shifting only: the low bits stay zero.
        const unsigned nb = unsigned(BYTE(rowP[(w & 0x1F) << 3] + add[0])) >> 3;
        const unsigned ng = unsigned(BYTE(rowP[((w >> 5) & 0x3F) << 2] + add[1])) >> 2;
        const unsigned nr = unsigned(BYTE(rowP[((w >> 11) & 0x1F) << 3] + add[2])) >> 3;
        words[i] = WORD(nb | (ng << 5) | (nr << 11));
    }
}

// Drops the start index so that the walk has the signature FadeWordsFn requires.
void FadeWordsTable(WORD* words, size_t count, int p, const BYTE add[3])
{
    FadeWordsScalar(words, 0, count, p, add);
}

} // namespace

#ifdef PXW_HAVE_SSE2

namespace {

// The table walks under the names of the vector loops, which hand them the
// bytes left over.
namespace table {

void FadeBytes(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    FadeBytesScalar(target, source, count, pTarget);
}

void FadeWords(WORD* words, size_t count, int p, const BYTE add[3])
{
    FadeWordsTable(words, count, p, add);
}

} // namespace table

// 16 bytes faded towards constant shares (add, as bytes).
inline __m128i FadeConst16(__m128i t, __m128i p, __m128i add)
{
    using simd::Share;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Share(_mm_unpacklo_epi8(t, zero), p);
    const __m128i hi = Share(_mm_unpackhi_epi8(t, zero), p);
    // The shares already sit in bytes, so they are added after packing; the byte add wraps just as
    // the BYTE cast of the table walk does.
    return _mm_add_epi8(_mm_packus_epi16(lo, hi), add);
}

// SSE2: v128::FadeBytes and v128::FadeWords.
#define PXW_VEC v128
#define PXW_VEC_TARGET
#define PXW_VEC_REST table
#include "fade_template.h"

} // namespace

void FadeRowTowardsColor24(BYTE* row, size_t pixels, int p, const BYTE add[3])
{
    // 48 bytes are 16 whole pixels: three registers, each with the colour's
    // shares in the phase its first byte has.
    alignas(16) BYTE pattern[48];
    // 16 mod 3 is 1, so the second register starts on green and the third on red.
    for (int k = 0; k < 48; ++k)
        pattern[k] = add[k % 3];
    const __m128i add0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
    const __m128i add1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
    const __m128i add2 = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
    const __m128i p16 = _mm_set1_epi16(short(p));
    const size_t bytes = pixels * 3;
    size_t i = 0;
    for (; i + 48 <= bytes; i += 48) {
        __m128i* q = reinterpret_cast<__m128i*>(row + i);
        _mm_storeu_si128(q, FadeConst16(_mm_loadu_si128(q), p16, add0));
        _mm_storeu_si128(q + 1, FadeConst16(_mm_loadu_si128(q + 1), p16, add1));
        _mm_storeu_si128(q + 2, FadeConst16(_mm_loadu_si128(q + 2), p16, add2));
    }
    // i is a multiple of 48 and row has not moved, so i % 3 still names the channel. For 20
    // pixels, 48 bytes go through registers and 12 come here.
    FadeColorBytesScalar(row, i, bytes, p, add);
}

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

// AVX2: v256::FadeBytes and v256::FadeWords, the SSE2 loops taking the rest.
#define PXW_VEC v256
#define PXW_VEC_TARGET PXW_TARGET_AVX2
// The v128 loops must already be defined here. A run of 60 bytes then splits into 32, 16 and 12
// for the table walk.
#define PXW_VEC_REST v128
#include "fade_template.h"

} // namespace

#endif

void FadeBytes(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    // With source one byte before target, byte 1 must read the new byte 0; a register load would
    // fetch the old one.
    if (ReadsOwnWrites(target, source, count)) {
        FadeBytesScalar(target, source, count, pTarget);
        return;
    }
    // The list is built on the first call only, and front() is valid because the table walk is
    // always in it.
    static FadeBytesFn* const best = FadeBytesKernels().front().run;
    best(target, source, count, pTarget);
}

void FadeWordsTowardsColor16(WORD* words, size_t count, int p, const BYTE add[3])
{
    static FadeWordsFn* const best = FadeWordsKernels().front().run;
    best(words, count, p, add);
}

#else // portable build: the table walks

void FadeBytes(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    FadeBytesScalar(target, source, count, pTarget);
}

void FadeRowTowardsColor24(BYTE* row, size_t pixels, int p, const BYTE add[3])
{
    FadeColorBytesScalar(row, 0, pixels * 3, p, add);
}

void FadeWordsTowardsColor16(WORD* words, size_t count, int p, const BYTE add[3])
{
    FadeWordsScalar(words, 0, count, p, add);
}

#endif

std::vector<Kernel<FadeBytesFn>> FadeBytesKernels()
{
    std::vector<Kernel<FadeBytesFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    // Callers take the front entry, so the push order decides which loop runs, and the processor
    // check keeps AVX2 code from running where it is unsupported.
    if (CpuHasAvx2())
        kernels.push_back({"avx2", v256::FadeBytes});
#endif
#ifdef PXW_HAVE_SSE2
    kernels.push_back({"sse2", v128::FadeBytes});
#endif
    kernels.push_back({"table walk", FadeBytesScalar});
    return kernels;
}

std::vector<Kernel<FadeWordsFn>> FadeWordsKernels()
{
    std::vector<Kernel<FadeWordsFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    if (CpuHasAvx2())
        kernels.push_back({"avx2", v256::FadeWords});
#endif
#ifdef PXW_HAVE_SSE2
    kernels.push_back({"sse2", v128::FadeWords});
#endif
    kernels.push_back({"table walk", FadeWordsTable});
    return kernels;
}

} // namespace pxw
