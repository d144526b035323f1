// The grey-scale row loop: a table walk, and an SSSE3 path chosen at run
// time that computes the same bytes.
#pragma once

#include "winapi.h"

#include <cstddef>

namespace pxw {

// Sets all three bytes of each of `pixels` 3-byte pixels to
// GreyRedTable[byte 2] + GreyGreenTable[byte 1] + GreyBlueTable[byte 0].
void GreyRow(BYTE* row, size_t pixels);

void GreyRowScalar(BYTE* row, size_t pixels);

} // namespace pxw
