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

} // namespace simd
#endif

#ifdef PXW_HAVE_SSSE3_DISPATCH
// The AVX2 helpers are always inlined: no 32-byte value crosses a call,
// where 64-bit Windows would pass it through the unaligned stack.
#define PXW_AVX2_INLINE PXW_TARGET_AVX2 inline __attribute__((always_inline))

namespace simd {

PXW_AVX2_INLINE __m256i Load256(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

PXW_AVX2_INLINE void Store256(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// 3-byte pixels 32 at a time: the halves of a register hold 16-byte runs
// 48 bytes apart, so three registers hold pixels 0..15 in their low halves
// and 16..31 in their high halves, each half laid out as three 16-byte
// registers hold 16 pixels.  Shuffles, unpacks and packs stay within
// halves, so SSSE3 masks written twice serve both.
PXW_AVX2_INLINE __m256i LoadPair(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(b)), Load(b + 48), 1);
}

PXW_AVX2_INLINE void StorePair(void* p, __m256i v)
{
    auto* b = static_cast<unsigned char*>(p);
    Store(b, _mm256_castsi256_si128(v));
    Store(b + 48, _mm256_extracti128_si256(v, 1));
}

// Share on 16 lanes.
PXW_AVX2_INLINE __m256i Share256(__m256i v16, __m256i p16)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(v16, p16), _mm256_set1_epi16(5243)), 3);
}

} // namespace simd
#endif

} // namespace pxw
