// LZMA as zip stores it, decoded with a window smaller than its
// dictionary: the last bytes in a ring in memory, older ones read back
// from the file the output was written to.  For an entry whose dictionary
// liblzma can't have (a large one in a 32-bit process); its tests prove
// it byte for byte against liblzma.
#pragma once

#include "decoders.h"

#include <functional>

namespace unz {

// Reads `n` output bytes from `offset` of what was handed out; false when
// it can't.
using ReadWritten = std::function<bool(uint64_t offset, uint8_t* p, size_t n)>;

// The ring holds at least this: the bytes one call can make, and a match.
constexpr size_t kLeastRing = 512 * 1024;

// A decoder whose output is read back through `read` once it is more than
// `ring` bytes behind: each piece the decoder makes must be where `read`
// finds it before the decoder runs again.  Null without the memory for the
// ring (at least kLeastRing bytes).
std::unique_ptr<MethodDecoder> MakeLzmaInFile(uint64_t expectedSize, size_t ring, ReadWritten read);

} // namespace unz
