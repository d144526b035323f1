// The methods beyond stored, deflate and Deflate64, where the build has
// their libraries: extra_decoders.cpp (bzip2, LZMA, xz, zstd), or
// extra_decoders_none.cpp where it has none of them (Windows).
#pragma once

#include "decoders.h"

namespace unz {

// Null for a method the build can't read.
std::unique_ptr<Decoder> MakeExtraDecoder(uint16_t method, uint64_t expectedSize);

} // namespace unz
