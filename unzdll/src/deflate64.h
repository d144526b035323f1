// Deflate64 (zip method 9): deflate with a 64 KiB window, length code 285
// meaning 3 plus 16 extra bits, and distance codes 30 and 31.  No library
// we link reads it, so it is decoded here.
#pragma once

#include "decoders.h"

#include <memory>

namespace unz {

// A streaming decoder of a raw Deflate64 stream; its memory is fixed (the
// window and the code tables), whatever the input.
std::unique_ptr<MethodDecoder> MakeDeflate64();

} // namespace unz
