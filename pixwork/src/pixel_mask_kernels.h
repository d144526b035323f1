// The row loop of the bitmap mix through a 24-bit mask, where the first
// byte of each mask pixel weights all three bytes of the pixel: a table
// walk, and SSSE3 and AVX2 paths chosen at run time that compute the same
// bytes.
#pragma once

#include "simd.h"
#include "winapi.h"

#include <cstddef>
#include <vector>

namespace pxw {

// For each of `pixels` 3-byte pixels j, in ascending order, with
// p = PercentTable[mask[3j]]: t[3j+k] = FadeTable[p][s[3j+k]] +
// FadeTable[100-p][t[3j+k]] for k = 0..2.
void BlendByPixelMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t pixels);

using BlendByPixelMaskFn = void(BYTE* target, const BYTE* source, const BYTE* mask,
                                size_t pixels);

// The loops this build has and this processor runs, fastest first; the
// table walk is always last.
std::vector<Kernel<BlendByPixelMaskFn>> BlendByPixelMaskKernels();

} // namespace pxw
