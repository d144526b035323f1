// The methods beyond stored, deflate and Deflate64: bzip2, LZMA, xz and
// zstd, through their libraries (extra_decoders.cpp).
#pragma once

#include "decoders.h"

namespace unz {

// Null for a method the build can't read.
std::unique_ptr<MethodDecoder> MakeExtraDecoder(uint16_t method, uint64_t expectedSize);

// An xz decoder whose blocks, when the stream's headers give their sizes
// (as xz -T writes them), decode on `threads` threads of liblzma's own;
// one thread where they don't, or where more would pass the memory limit.
std::unique_ptr<MethodDecoder> MakeThreadedXz(unsigned threads);

} // namespace unz
