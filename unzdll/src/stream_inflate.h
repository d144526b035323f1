// Deflate decoded piece by piece, for entries that are not decoded in one
// call: ISA-L's decoder where the build has it (stream_inflate_isal.cpp),
// zlib's elsewhere (stream_inflate_zlib.cpp, the Windows build's and a
// test build's).
#pragma once

#include "decoders.h"

#include <memory>

namespace unz {

std::unique_ptr<MethodDecoder> MakeInflate();

// Whether this decoder keeps up with the one-call decoder: then a large
// entry streams, and its decoding and writing overlap, rather than being
// decoded whole first and written after.
bool InflateStreamsFast();

} // namespace unz
