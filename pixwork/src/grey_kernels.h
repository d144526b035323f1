// The grey-scale row loop: a table walk, and SSSE3 and AVX2 paths chosen at
// run time that compute the same bytes.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxw {

// Sets all three bytes of each of `pixels` 3-byte pixels to
// GreyRedTable[byte 2] + GreyGreenTable[byte 1] + GreyBlueTable[byte 0].
void GreyRow(BYTE* row, size_t pixels);

void GreyRowScalar(BYTE* row, size_t pixels);

using GreyRowFn = void(BYTE* row, size_t pixels);

// The grey row loops this build has and this processor runs, fastest
// first; the table walk is always last.
std::vector<Kernel<GreyRowFn>> GreyRowKernels();

// The fast paths take a table entry v*weight/100 as one multiply,
// (v * GreyMultiplier(weight)) >> 16.  Rounding the multiplier up adds less
// than v/2^16 < 1/100 to v*weight/100 for v <= 255, and a quotient by 100
// lies at least 1/100 below the next integer, so the floor is the same.
constexpr uint16_t GreyMultiplier(int weight)
{
    return uint16_t((weight * 65536 + 99) / 100);
}

} // namespace pxw
