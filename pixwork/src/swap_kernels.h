// The row loop of bitmap creation from red-green-blue rows: a pixel walk,
// and SSSE3 and AVX2 paths chosen at run time that compute the same bytes.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <vector>

namespace pxw {

// Copies `pixels` 3-byte pixels from source to target with bytes 0 and 2 of
// each swapped (red, green, blue becomes blue, green, red).  The rows do
// not overlap.
void SwapRedBlueRow(BYTE* target, const BYTE* source, size_t pixels);

using SwapRedBlueRowFn = void(BYTE* target, const BYTE* source, size_t pixels);

// The loops this build has and this processor runs, fastest first; the
// pixel walk is always last.
std::vector<Kernel<SwapRedBlueRowFn>> SwapRedBlueRowKernels();

} // namespace pxw
