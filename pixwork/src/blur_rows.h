// The edge blur, row by row, in place.
//
// A pixel ends a pass as the average of itself and the last non-flat
// centre (in scan order) among its eight neighbours, or unchanged when it
// has none; a centre is an inner pixel, flat when its four direct
// neighbours have exactly its colour.  So a row's result needs only the
// rows next to it as they stood before the pass: a pass keeps the original
// of the row being written and of the one before it, and the centre flags
// of three rows, instead of a copy of the whole picture.
//
// Flags are kept per byte, 0xFF on each of the three bytes of a non-flat
// centre and 0 elsewhere, so that the fast paths read a neighbour's flag at
// the same offset as its pixel.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <vector>

namespace pxw {

// Flags of the centres of `row` (columns 1..width-2; the bytes of columns
// 0 and width-1 are not written), from the rows before and after it in
// memory.  `scratch` holds 3*width bytes the fast paths may use.  Returns
// whether any centre of the row is non-flat.
using MarkRowFn = bool(BYTE* flags, const BYTE* before, const BYTE* row, const BYTE* after, size_t width,
                       BYTE* scratch);

// One row of the result into `out`: rows[1] is the row's own original,
// rows[0] and rows[2] the originals of the rows before and after it,
// flags[0..2] their flags.  Every byte of 3*width is read from these; `out`
// may be the memory of rows[1]'s row itself but not rows[1].
using BlendRowFn = void(BYTE* out, const BYTE* const rows[3], const BYTE* const flags[3], size_t width);

struct BlurRowLoops {
    MarkRowFn* mark;
    BlendRowFn* blend;
};

// The row loops this build has and this processor runs, fastest first; the
// plain pixel walk is always last.
std::vector<Kernel<const BlurRowLoops>> BlurRowKernels();

enum class BlurOutcome { kBlurred, kNoMemory };

// `passes` passes over a picture of width x height 3-byte pixels (both at
// least 3), rows `stride` bytes apart; only the 3*width pixel bytes of a
// row are written.
BlurOutcome BlurPicture(BYTE* bits, size_t width, size_t height, size_t stride, int passes, const BlurRowLoops& loops);

// The same with the fastest loops.
BlurOutcome BlurPicture(BYTE* bits, size_t width, size_t height, size_t stride, int passes);

} // namespace pxw
