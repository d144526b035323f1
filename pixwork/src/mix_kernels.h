// The row loop of the mixes with a transparent colour: copying every pixel
// but those of one colour.  (The blends through a mask are in
// mask_blend_kernels.h.)
#pragma once

#include "winapi_public.h"

#include <cstddef>

namespace pxw {

// A transparent colour as the three bytes a pixel holds in memory (blue,
// green, red), or no colour at all: then every pixel is copied.
struct PixelKey {
    BYTE byte0, byte1, byte2;
    bool active;
};

// Copies `pixels` 3-byte pixels from source to target, leaving out those
// equal to the key, in ascending order.
void CopyUnlessKey(BYTE* target, const BYTE* source, size_t pixels, PixelKey key);

} // namespace pxw
