// Nearest-neighbour sampling: which source pixel (row) each output pixel
// (row) takes, and the loops that gather an output row from a source row:
// a pixel walk, and shuffle paths chosen at run time that compute the same
// bytes.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pxw {

// Fills index[0..dst) with the source index each output position takes.
void SampleIndices(int src, int dst, int32_t* index);

// Gathers output rows of `cols` pixels from source rows of `width`
// pixels, output pixel k taking source pixel column[k] (never decreasing).
// Plan() works out once per call what every row needs; the rows then only
// follow the plan, by the fastest path it allows.
class RowGather {
public:
    // The paths, fastest first.  The shuffles build each 16 output bytes
    // from up to three 16-byte loads of the source (SSSE3); the pairs do two
    // such runs at once in 32-byte registers (AVX2).  The walk copies pixel
    // by pixel.
    enum Path { kShufflePairs, kShuffle, kWalk };

    // False when memory for the plan is missing.
    bool Plan(const int32_t* column, size_t cols, int width);

    // Whether the processor and the plan allow a path: the walk always;
    // the shuffles not for rows under 16 bytes, nor when some 16 output
    // bytes draw on more source bytes than their loads hold.
    bool Has(Path path) const;

    // One row by the given path, which Has().
    void Run(Path path, const BYTE* source, BYTE* out) const;

    void Run(const BYTE* source, BYTE* out) const { Run(best_, source, out); }

private:
    void Walk(const BYTE* source, BYTE* out) const;

    size_t cols_ = 0;
    std::unique_ptr<int32_t[]> offset_; // source byte of each output pixel
    size_t wide_ = 0;                   // pixels the walk may move as 4 bytes
    Path best_ = kWalk;

    // The shuffle plan: output bytes in runs of 16, the last run ending at
    // the row's end (overlapping the one before with the same bytes).  Run
    // j reads `registers_` 16-byte loads from source byte load_[j] and
    // shuffles them with a mask each, ORed together; the masks of two runs
    // in a row lie side by side, a pair for each load.
    int registers_ = 0;
    size_t runs_ = 0;
    std::unique_ptr<int32_t[]> load_;
    std::unique_ptr<BYTE[]> masks_;
};

} // namespace pxw
