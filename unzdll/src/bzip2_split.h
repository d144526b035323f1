// A large bzip2 entry decoded block by block on several threads, its
// output put out in order on the calling thread.  Block finding is a
// guess (bzip2_blocks.h): where it fails, the serial decoder takes over.
#pragma once

#include "decode_stream.h"

#include <cstddef>
#include <cstdint>

namespace unz {

enum class SplitEnd {
    Done,    // every block decoded and put out, at most `declared` bytes
    Stopped, // `take` said to stop
    Serial,  // left to the serial decoder: the layout was no regular one, a
             // block failed (damage, a false magic, memory) or the output
             // passed `declared`
};

// Decodes the `n` stored bytes at `p` on `threads` threads, giving the
// output to `take` in pieces of at most kStreamPiece; `taken` says how
// much it took.  What was taken was checked by each block's CRC and is
// what the serial decoder makes first, so it goes on from there.
SplitEnd DecodeBzip2Split(const uint8_t* p, size_t n, uint64_t declared, unsigned threads, const TakeOutput& take,
                          uint64_t& taken);

} // namespace unz
