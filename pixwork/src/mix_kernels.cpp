/*
 * Copies 3-byte pixels, leaving the target as it was wherever the source pixel equals an active
 * key. A pixel-by-pixel walk defines the result. With SSE2, 16 pixels are tested at once, and the
 * walk handles mixed blocks, the tail and overlaps that chain.
 */
#include "mix_kernels.h"

#include "simd.h"

#include <cstring>

namespace pxw {

namespace {

void CopyUnlessKeyScalar(BYTE* target, const BYTE* source, size_t first, size_t pixels, PixelKey key)
{
    for (size_t i = first; i < pixels; ++i) {
        const BYTE* s = source + 3 * i;
        if (key.active && s[0] == key.byte0 && s[1] == key.byte1 && s[2] == key.byte2)
            continue;
        BYTE* t = target + 3 * i;
        t[0] = s[0];
        t[1] = s[1];
        t[2] = s[2];
    }
}

} // namespace

#ifdef PXW_HAVE_SSE2

void CopyUnlessKey(BYTE* target, const BYTE* source, size_t pixels, PixelKey key)
{
    const size_t bytes = 3 * pixels;
    // Here later reads must see bytes already written, which loading 48 at a time would miss.
    if (ReadsOwnWrites(target, source, bytes)) {
        CopyUnlessKeyScalar(target, source, 0, pixels, key);
        return;
    }
    // Any overlap left has the target at or below the source, where memmove matches the ascending
    // walk.
    if (!key.active) {
        std::memmove(target, source, bytes);
        return;
    }
    using namespace simd;
    // 48 bytes hold 16 pixels; each register compares against the key
    // bytes in the phase its first byte has.
    alignas(16) BYTE pattern[48];
    for (int k = 0; k < 48; k += 3) {
        pattern[k] = key.byte0;
        pattern[k + 1] = key.byte1;
        pattern[k + 2] = key.byte2;
    }
    // 16 % 3 is 1, so k1 starts at byte1 and k2 at byte2.
    const __m128i k0 = Load(pattern), k1 = Load(pattern + 16), k2 = Load(pattern + 32);
    constexpr uint64_t kFirstBytes = 0x249249249249ull; // bit 3i for pixel i
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const BYTE* s = source + 3 * i;
        BYTE* t = target + 3 * i;
        const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32);
        const uint64_t eq = uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, k0)))) |
                            uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, k1)))) << 16 |
                            uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(c, k2)))) << 32;
        // Bit 3i survives only if all three bytes match; pixel 5 needs bits 15 to 17, from two
        // registers.
        const uint64_t keyed = eq & (eq >> 1) & (eq >> 2) & kFirstBytes;
        if (keyed == 0) {
            Store(t, a);
            Store(t + 16, b);
            Store(t + 32, c);
        } else if (keyed != kFirstBytes) {
            CopyUnlessKeyScalar(t, s, 0, 16, key);
        }
    }
    // For 37 pixels, i is 32 and five remain.
    CopyUnlessKeyScalar(target, source, i, pixels, key);
}

#else

void CopyUnlessKey(BYTE* target, const BYTE* source, size_t pixels, PixelKey key)
{
    CopyUnlessKeyScalar(target, source, 0, pixels, key);
}

#endif

} // namespace pxw
