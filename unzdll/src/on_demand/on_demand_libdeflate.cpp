// libdeflate's functions the unzip library calls, opened at the first (on_demand.h).
#include "on_demand.h"

#include <libdeflate.h>

namespace {
// Shared by the functions below, so whichever is called first, even just the checksum, opens the
// library.
unz::on_demand::Library libdeflate(UNZ_LIBRARY_LIBDEFLATE);
} // namespace

// The decompressor comes from the library's own allocator and must go back through
// libdeflate_free_decompressor, not free or delete.
UNZ_ON_DEMAND(libdeflate, libdeflate_decompressor*, libdeflate_alloc_decompressor, (void), ())
UNZ_ON_DEMAND(libdeflate, libdeflate_result, libdeflate_deflate_decompress,
              (libdeflate_decompressor * d, const void* in, size_t inSize, void* out, size_t outSize, size_t* actual),
              (d, in, inSize, out, outSize, actual))
UNZ_ON_DEMAND(libdeflate, void, libdeflate_free_decompressor, (libdeflate_decompressor * d), (d))
UNZ_ON_DEMAND(libdeflate, uint32_t, libdeflate_crc32, (uint32_t crc, const void* data, size_t n), (crc, data, n))
