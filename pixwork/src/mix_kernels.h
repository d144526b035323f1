// The row loops of the mixes: blending through per-byte mask weights, and
// copying every pixel but those of one colour.
#pragma once

#include "winapi.h"

#include <cstddef>

namespace pxw {

// A transparent colour as the three bytes a pixel holds in memory (blue,
// green, red), or no colour at all: then every pixel is copied.
struct PixelKey {
    BYTE byte0, byte1, byte2;
    bool active;
};

// t[i] = FadeTable[p][s[i]] + FadeTable[100 - p][t[i]], p = PercentTable[m[i]],
// for i = 0..count-1 in ascending order.
void BlendByMask(BYTE* target, const BYTE* source, const BYTE* mask, size_t count);

// Copies `pixels` 3-byte pixels from source to target, leaving out those
// equal to the key, in ascending order.
void CopyUnlessKey(BYTE* target, const BYTE* source, size_t pixels, PixelKey key);

} // namespace pxw
