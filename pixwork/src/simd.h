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
inline bool CpuHasSsse3() { return false; }
inline bool CpuHasAvx2() { return false; }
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

} // namespace pxw
