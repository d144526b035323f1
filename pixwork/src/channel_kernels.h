// The row loop of the single-channel filters: a pixel walk, and an SSE2
// path that computes the same bytes.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <vector>

namespace pxw {

// Sets the two other bytes of each of `pixels` 3-byte pixels to 0; byte
// `kept` (0 blue, 1 green, 2 red) stays.
void KeepChannelRow(BYTE* row, size_t pixels, int kept);

using KeepChannelRowFn = void(BYTE* row, size_t pixels, int kept);

// The loops this build has, fastest first; the pixel walk is always last.
std::vector<Kernel<KeepChannelRowFn>> KeepChannelRowKernels();

} // namespace pxw
