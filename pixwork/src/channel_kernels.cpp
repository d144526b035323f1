/*
 * Clears the two unwanted bytes of each 3-byte pixel in a row. The SSE2 loop takes blocks of 16
 * pixels and leaves the rest to the pixel walk, and callers get whichever loop heads the list.
 */
#include "channel_kernels.h"

namespace pxw {

namespace {

void KeepChannelWalk(BYTE* row, size_t pixels, int kept)
{
    for (size_t i = 0; i < pixels; ++i, row += 3)
        for (int k = 0; k < 3; ++k)
            if (k != kept)
                row[k] = 0;
}

} // namespace

#ifdef PXW_HAVE_SSE2

namespace {

// 48 bytes are 16 whole pixels: three registers ANDed with the pattern of
// the kept byte in the phase each starts with.
void KeepChannelSse2(BYTE* row, size_t pixels, int kept)
{
    using namespace simd;
    alignas(16) BYTE pattern[48];
    for (int i = 0; i < 48; ++i)
        pattern[i] = BYTE(i % 3 == kept ? 0xFF : 0);
    const __m128i keep[3] = {Load(pattern), Load(pattern + 16), Load(pattern + 32)};
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16, row += 48)
        for (int r = 0; r < 3; ++r)
            Store(row + 16 * r, _mm_and_si128(Load(row + 16 * r), keep[r]));
    // Fewer than 16 pixels remain: a row of 20 does one block and walks 4, so no store passes the
    // row's end.
    KeepChannelWalk(row, pixels - i, kept);
}

} // namespace

std::vector<Kernel<KeepChannelRowFn>> KeepChannelRowKernels()
{
    return {{"sse2", KeepChannelSse2}, {"pixel walk", KeepChannelWalk}};
}

#else

std::vector<Kernel<KeepChannelRowFn>> KeepChannelRowKernels()
{
    return {{"pixel walk", KeepChannelWalk}};
}

#endif

void KeepChannelRow(BYTE* row, size_t pixels, int kept)
{
    // Initialised on the first call only, so the list is not rebuilt for each row.
    static KeepChannelRowFn* const best = KeepChannelRowKernels().front().run;
    best(row, pixels, kept);
}

} // namespace pxw
