// The watermark's row loop: a pixel walk, and SSSE3 and AVX2 paths chosen
// at run time that compute the same bytes.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <vector>

namespace pxw {

// Of `pixels` 3-byte pixels, those at odd columns (`oddColumns`) or at even
// ones take byte 0 of the mark pixel at the same column in all three bytes;
// the others are not touched.  Each mark pixel is read before the target
// pixel at its column is written, so target and mark may be the same row.
void StampRow(BYTE* target, const BYTE* mark, size_t pixels, bool oddColumns);

using StampRowFn = void(BYTE* target, const BYTE* mark, size_t pixels, bool oddColumns);

// The stamp row loops this build has and this processor runs, fastest
// first; the pixel walk is always last.
std::vector<Kernel<StampRowFn>> StampRowKernels();

} // namespace pxw
