// The methods beyond stored, deflate and Deflate64: bzip2, LZMA, xz and
// zstd, through their libraries (extra_decoders.cpp).
#pragma once

#include "decoders.h"

namespace unz {

// Null for a method the build can't read.
std::unique_ptr<MethodDecoder> MakeExtraDecoder(uint16_t method, uint64_t expectedSize);

} // namespace unz
