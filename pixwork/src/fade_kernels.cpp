#include "fade_kernels.h"

#include "simd.h"
#include "tables.h"

namespace pxw {

void FadeBytesScalar(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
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
        const unsigned w = words[i];
        // Widened by shifting only: the low bits stay zero.
        const unsigned nb = unsigned(BYTE(rowP[(w & 0x1F) << 3] + add[0])) >> 3;
        const unsigned ng = unsigned(BYTE(rowP[((w >> 5) & 0x3F) << 2] + add[1])) >> 2;
        const unsigned nr = unsigned(BYTE(rowP[((w >> 11) & 0x1F) << 3] + add[2])) >> 3;
        words[i] = WORD(nb | (ng << 5) | (nr << 11));
    }
}

} // namespace

#ifdef PXW_HAVE_SSE2

namespace {

using simd::Share;

// 16 bytes of t faded with 16 bytes of s: t carries pT, s carries pS.
inline __m128i Fade16(__m128i t, __m128i s, __m128i pT, __m128i pS)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_add_epi16(Share(_mm_unpacklo_epi8(t, zero), pT), Share(_mm_unpacklo_epi8(s, zero), pS));
    const __m128i hi = _mm_add_epi16(Share(_mm_unpackhi_epi8(t, zero), pT), Share(_mm_unpackhi_epi8(s, zero), pS));
    return _mm_packus_epi16(lo, hi);
}

// 16 bytes faded towards constant shares (add, as bytes).
inline __m128i FadeConst16(__m128i t, __m128i p, __m128i add)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Share(_mm_unpacklo_epi8(t, zero), p);
    const __m128i hi = Share(_mm_unpackhi_epi8(t, zero), p);
    return _mm_add_epi8(_mm_packus_epi16(lo, hi), add);
}

} // namespace

namespace {

void FadeBytesSse2(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    const __m128i pT = _mm_set1_epi16(short(pTarget));
    const __m128i pS = _mm_set1_epi16(short(100 - pTarget));
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
        simd::Store(target + i, Fade16(simd::Load(target + i), simd::Load(source + i), pT, pS));
    FadeBytesScalar(target + i, source + i, count - i, pTarget);
}

} // namespace

void FadeRowTowardsColor24(BYTE* row, size_t pixels, int p, const BYTE add[3])
{
    // 48 bytes are 16 whole pixels: three registers, each with the colour's
    // shares in the phase its first byte has.
    alignas(16) BYTE pattern[48];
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
    FadeColorBytesScalar(row, i, bytes, p, add);
}

namespace {

void FadeWordsSse2(WORD* words, size_t count, int p, const BYTE add[3])
{
    const __m128i p16 = _mm_set1_epi16(short(p));
    const __m128i addB = _mm_set1_epi16(add[0]), addG = _mm_set1_epi16(add[1]), addR = _mm_set1_epi16(add[2]);
    const __m128i mask5 = _mm_set1_epi16(0x1F), mask6 = _mm_set1_epi16(0x3F);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i* q = reinterpret_cast<__m128i*>(words + i);
        const __m128i w = _mm_loadu_si128(q);
        const __m128i b8 = _mm_slli_epi16(_mm_and_si128(w, mask5), 3);
        const __m128i g8 = _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(w, 5), mask6), 2);
        const __m128i r8 = _mm_slli_epi16(_mm_srli_epi16(w, 11), 3);
        const __m128i nb = _mm_srli_epi16(_mm_add_epi16(Share(b8, p16), addB), 3);
        const __m128i ng = _mm_srli_epi16(_mm_add_epi16(Share(g8, p16), addG), 2);
        const __m128i nr = _mm_srli_epi16(_mm_add_epi16(Share(r8, p16), addR), 3);
        _mm_storeu_si128(q, _mm_or_si128(nb, _mm_or_si128(_mm_slli_epi16(ng, 5), _mm_slli_epi16(nr, 11))));
    }
    FadeWordsScalar(words, i, count, p, add);
}

} // namespace

#ifdef PXW_HAVE_SSSE3_DISPATCH

namespace {

// The SSE2 loop's steps on 32 bytes at a time.
PXW_TARGET_AVX2 void FadeBytesAvx2(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    using namespace simd;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i pT = _mm256_set1_epi16(short(pTarget));
    const __m256i pS = _mm256_set1_epi16(short(100 - pTarget));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i t = Load256(target + i), s = Load256(source + i);
        const __m256i lo =
            _mm256_add_epi16(Share256(_mm256_unpacklo_epi8(t, zero), pT), Share256(_mm256_unpacklo_epi8(s, zero), pS));
        const __m256i hi =
            _mm256_add_epi16(Share256(_mm256_unpackhi_epi8(t, zero), pT), Share256(_mm256_unpackhi_epi8(s, zero), pS));
        Store256(target + i, _mm256_packus_epi16(lo, hi));
    }
    FadeBytesSse2(target + i, source + i, count - i, pTarget);
}

// The SSE2 loop's steps on 16 words at a time.
PXW_TARGET_AVX2 void FadeWordsAvx2(WORD* words, size_t count, int p, const BYTE add[3])
{
    using simd::Share256;
    const __m256i p16 = _mm256_set1_epi16(short(p));
    const __m256i addB = _mm256_set1_epi16(add[0]), addG = _mm256_set1_epi16(add[1]), addR = _mm256_set1_epi16(add[2]);
    const __m256i mask5 = _mm256_set1_epi16(0x1F), mask6 = _mm256_set1_epi16(0x3F);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i* q = reinterpret_cast<__m256i*>(words + i);
        const __m256i w = _mm256_loadu_si256(q);
        const __m256i b8 = _mm256_slli_epi16(_mm256_and_si256(w, mask5), 3);
        const __m256i g8 = _mm256_slli_epi16(_mm256_and_si256(_mm256_srli_epi16(w, 5), mask6), 2);
        const __m256i r8 = _mm256_slli_epi16(_mm256_srli_epi16(w, 11), 3);
        const __m256i nb = _mm256_srli_epi16(_mm256_add_epi16(Share256(b8, p16), addB), 3);
        const __m256i ng = _mm256_srli_epi16(_mm256_add_epi16(Share256(g8, p16), addG), 2);
        const __m256i nr = _mm256_srli_epi16(_mm256_add_epi16(Share256(r8, p16), addR), 3);
        _mm256_storeu_si256(q,
                            _mm256_or_si256(nb, _mm256_or_si256(_mm256_slli_epi16(ng, 5), _mm256_slli_epi16(nr, 11))));
    }
    FadeWordsSse2(words + i, count - i, p, add);
}

} // namespace

#endif

void FadeBytes(BYTE* target, const BYTE* source, size_t count, int pTarget)
{
    if (ReadsOwnWrites(target, source, count)) {
        FadeBytesScalar(target, source, count, pTarget);
        return;
    }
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

namespace {

void FadeWordsTable(WORD* words, size_t count, int p, const BYTE add[3])
{
    FadeWordsScalar(words, 0, count, p, add);
}

} // namespace

std::vector<Kernel<FadeBytesFn>> FadeBytesKernels()
{
    std::vector<Kernel<FadeBytesFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    if (CpuHasAvx2())
        kernels.push_back({"avx2", FadeBytesAvx2});
#endif
#ifdef PXW_HAVE_SSE2
    kernels.push_back({"sse2", FadeBytesSse2});
#endif
    kernels.push_back({"table walk", FadeBytesScalar});
    return kernels;
}

std::vector<Kernel<FadeWordsFn>> FadeWordsKernels()
{
    std::vector<Kernel<FadeWordsFn>> kernels;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    if (CpuHasAvx2())
        kernels.push_back({"avx2", FadeWordsAvx2});
#endif
#ifdef PXW_HAVE_SSE2
    kernels.push_back({"sse2", FadeWordsSse2});
#endif
    kernels.push_back({"table walk", FadeWordsTable});
    return kernels;
}

} // namespace pxw
