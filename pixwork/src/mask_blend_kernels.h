// The row loops of the mixes through a mask: the buffer mix, where each
// mask byte weights its own byte, and the bitmap mix through a 24-bit mask,
// where the first byte of each mask pixel weights all three bytes of the
// pixel.  Each has a table walk and SIMD paths chosen at run time that
// compute the same bytes.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <vector>

namespace pxw {

// t[i] = FadeTable[p][s[i]] + FadeTable[100 - p][t[i]], p = PercentTable[m[i]],
// for i = 0..count-1 in ascending order.
void BlendByMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t count);

using BlendByMaskFn = void(BYTE* target, const BYTE* source, const BYTE* mask, size_t count);

// The loops this build has and this processor runs, fastest first; the
// table walk is always last.
std::vector<Kernel<BlendByMaskFn>> BlendByMaskKernels();

// For each of `pixels` 3-byte pixels j, in ascending order, with
// p = PercentTable[mask[3j]]: t[3j+k] = FadeTable[p][s[3j+k]] +
// FadeTable[100-p][t[3j+k]] for k = 0..2.
void BlendByPixelMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels);

using BlendByPixelMaskFn = void(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels);

// The loops this build has and this processor runs, fastest first; the
// table walk is always last.
std::vector<Kernel<BlendByPixelMaskFn>> BlendByPixelMaskKernels();

} // namespace pxw
