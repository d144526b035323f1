// What the SSE paths share.  Every fast loop has a table-driven twin that
// computes the same bytes; the fast ones compute floor(v * p / 100) as
// mulhi(v * p, 5243) >> 3, exact for every v * p up to 25500.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PXW_HAVE_SSE2 1
#endif

#if defined(PXW_HAVE_SSE2) && (defined(__GNUC__) || defined(__clang__))
// SSSE3 and AVX2 code is compiled per function and chosen at run time, so
// the library still loads and runs on processors without them.
#include <immintrin.h>
#define PXW_HAVE_SSSE3_DISPATCH 1
#define PXW_TARGET_SSSE3 __attribute__((target("ssse3")))
#define PXW_TARGET_AVX2 __attribute__((target("avx2")))
#endif

#include <cstddef>
#include <cstdint>

// Inlined wherever it is called, also without optimisation.
#if defined(__GNUC__) || defined(__clang__)
#define PXW_FORCE_INLINE inline __attribute__((always_inline))
#else
#define PXW_FORCE_INLINE __forceinline
#endif

namespace pxw {

// True when a walk from `later` reads bytes that the same walk wrote
// earlier at `earlier`: the read run starts before the written run and
// overlaps it.  Only the byte-by-byte walk gives that chaining.
inline bool ReadsOwnWrites(const void* written, const void* read, size_t count)
{
    const uintptr_t w = reinterpret_cast<uintptr_t>(written);
    const uintptr_t r = reinterpret_cast<uintptr_t>(read);
    return r < w && w - r < count;
}

// One implementation of a row loop; the tests run every one the processor
// has against the table walk.
template <typename Fn>
struct Kernel {
    const char* name;
    Fn* run;
};

#ifdef PXW_HAVE_SSSE3_DISPATCH
// Asked once; the init call makes the answer right even from a host's
// static constructors, which may run before the run time's own.
inline bool CpuHasSsse3()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}

inline bool CpuHasAvx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#else
inline bool CpuHasSsse3()
{
    return false;
}
inline bool CpuHasAvx2()
{
    return false;
}
#endif

#ifdef PXW_HAVE_SSE2
namespace simd {

// floor(v * p / 100) for 16-bit lanes with v <= 255 and p <= 100.
inline __m128i Share(__m128i v16, __m128i p16)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v16, p16), _mm_set1_epi16(5243)), 3);
}

inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void Store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The words of the loops written once for every vector width
// (*_template.h): each width's namespace holds the same names.  A loop
// takes PXW_TARGET_SSSE3 (v128) or PXW_TARGET_AVX2 (v256) when it
// shuffles, v128 alone none.
namespace v128 {

using Vec = __m128i;
// Bytes a register holds, and 3-byte pixels three registers hold.
constexpr size_t kWidth = 16;

using simd::Load;
using simd::Share;
using simd::Store;

// Register r of a run of pixels at p + 16 * r: with this width, 16 bytes.
inline Vec LoadRuns(const void* p)
{
    return Load(p);
}
inline void StoreRuns(void* p, Vec v)
{
    Store(p, v);
}

inline Vec Zero()
{
    return _mm_setzero_si128();
}
inline Vec Set16(int v)
{
    return _mm_set1_epi16(short(v));
}
inline Vec UnpackLo8(Vec a, Vec b)
{
    return _mm_unpacklo_epi8(a, b);
}
inline Vec UnpackHi8(Vec a, Vec b)
{
    return _mm_unpackhi_epi8(a, b);
}
inline Vec PackUs16(Vec a, Vec b)
{
    return _mm_packus_epi16(a, b);
}
inline Vec Add8(Vec a, Vec b)
{
    return _mm_add_epi8(a, b);
}
inline Vec Add16(Vec a, Vec b)
{
    return _mm_add_epi16(a, b);
}
inline Vec Sub16(Vec a, Vec b)
{
    return _mm_sub_epi16(a, b);
}
inline Vec MulLo16(Vec a, Vec b)
{
    return _mm_mullo_epi16(a, b);
}
inline Vec MulHiU16(Vec a, Vec b)
{
    return _mm_mulhi_epu16(a, b);
}
template <int N>
Vec ShiftLeft16(Vec v)
{
    return _mm_slli_epi16(v, N);
}
template <int N>
Vec ShiftRight16(Vec v)
{
    return _mm_srli_epi16(v, N);
}
inline Vec And(Vec a, Vec b)
{
    return _mm_and_si128(a, b);
}
inline Vec Or(Vec a, Vec b)
{
    return _mm_or_si128(a, b);
}
// b where the mask byte is 0xFF, else a.
inline Vec Select(Vec a, Vec b, Vec mask)
{
    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
}

} // namespace v128

} // namespace simd
#endif

#ifdef PXW_HAVE_SSSE3_DISPATCH
// The AVX2 helpers are always inlined: no 32-byte value crosses a call,
// where 64-bit Windows would pass it through the unaligned stack.
#define PXW_AVX2_INLINE PXW_TARGET_AVX2 PXW_FORCE_INLINE

namespace simd {

namespace v128 {

// The bytes of `table` picked by `picks` (0x80: zero).
PXW_TARGET_SSSE3 PXW_FORCE_INLINE Vec Shuffle8(Vec table, Vec picks)
{
    return _mm_shuffle_epi8(table, picks);
}

} // namespace v128

namespace v256 {

using Vec = __m256i;
constexpr size_t kWidth = 32;

PXW_AVX2_INLINE Vec Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

PXW_AVX2_INLINE void Store(void* p, Vec v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// 3-byte pixels 32 at a time: the halves of a register hold 16-byte runs
// 48 bytes apart, so three registers hold pixels 0..15 in their low halves
// and 16..31 in their high halves, each half laid out as three 16-byte
// registers hold 16 pixels.  Shuffles, unpacks and packs stay within
// halves, so SSSE3 masks written twice serve both.
PXW_AVX2_INLINE Vec LoadRuns(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(simd::Load(b)), simd::Load(b + 48), 1);
}

PXW_AVX2_INLINE void StoreRuns(void* p, Vec v)
{
    auto* b = static_cast<unsigned char*>(p);
    simd::Store(b, _mm256_castsi256_si128(v));
    simd::Store(b + 48, _mm256_extracti128_si256(v, 1));
}

// Share on 16 lanes.
PXW_AVX2_INLINE Vec Share(Vec v16, Vec p16)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(v16, p16), _mm256_set1_epi16(5243)), 3);
}

PXW_AVX2_INLINE Vec Zero()
{
    return _mm256_setzero_si256();
}
PXW_AVX2_INLINE Vec Set16(int v)
{
    return _mm256_set1_epi16(short(v));
}
PXW_AVX2_INLINE Vec UnpackLo8(Vec a, Vec b)
{
    return _mm256_unpacklo_epi8(a, b);
}
PXW_AVX2_INLINE Vec UnpackHi8(Vec a, Vec b)
{
    return _mm256_unpackhi_epi8(a, b);
}
PXW_AVX2_INLINE Vec PackUs16(Vec a, Vec b)
{
    return _mm256_packus_epi16(a, b);
}
PXW_AVX2_INLINE Vec Add8(Vec a, Vec b)
{
    return _mm256_add_epi8(a, b);
}
PXW_AVX2_INLINE Vec Add16(Vec a, Vec b)
{
    return _mm256_add_epi16(a, b);
}
PXW_AVX2_INLINE Vec Sub16(Vec a, Vec b)
{
    return _mm256_sub_epi16(a, b);
}
PXW_AVX2_INLINE Vec MulLo16(Vec a, Vec b)
{
    return _mm256_mullo_epi16(a, b);
}
PXW_AVX2_INLINE Vec MulHiU16(Vec a, Vec b)
{
    return _mm256_mulhi_epu16(a, b);
}
template <int N>
PXW_AVX2_INLINE Vec ShiftLeft16(Vec v)
{
    return _mm256_slli_epi16(v, N);
}
template <int N>
PXW_AVX2_INLINE Vec ShiftRight16(Vec v)
{
    return _mm256_srli_epi16(v, N);
}
PXW_AVX2_INLINE Vec And(Vec a, Vec b)
{
    return _mm256_and_si256(a, b);
}
PXW_AVX2_INLINE Vec Or(Vec a, Vec b)
{
    return _mm256_or_si256(a, b);
}
PXW_AVX2_INLINE Vec Select(Vec a, Vec b, Vec mask)
{
    return _mm256_blendv_epi8(a, b, mask);
}
PXW_AVX2_INLINE Vec Shuffle8(Vec table, Vec picks)
{
    return _mm256_shuffle_epi8(table, picks);
}

} // namespace v256

} // namespace simd
#endif

} // namespace pxw
