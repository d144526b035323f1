// liblzma's functions the unzip library calls, opened at the first (on_demand.h).
#include "on_demand.h"

#include <lzma.h>

namespace {
// Not opened until one of the functions below runs; they share its one handle, so a stream is set
// up, run and ended by the same liblzma.
unz::on_demand::Library lzma(UNZ_LIBRARY_LZMA);
} // namespace

// lzma_nothrow travels inside the parameters argument, so that it lands after the parameter list:
// the definition's exception specification must match the header's declaration.
UNZ_ON_DEMAND(lzma, lzma_ret, lzma_stream_decoder, (lzma_stream * s, uint64_t memlimit, uint32_t flags) lzma_nothrow,
              (s, memlimit, flags))
UNZ_ON_DEMAND(lzma, lzma_ret, lzma_properties_decode,
              (lzma_filter * filter, const lzma_allocator* allocator, const uint8_t* props, size_t size) lzma_nothrow,
              (filter, allocator, props, size))
UNZ_ON_DEMAND(lzma, uint64_t, lzma_raw_decoder_memusage, (const lzma_filter* filters)lzma_nothrow, (filters))
UNZ_ON_DEMAND(lzma, lzma_ret, lzma_raw_decoder, (lzma_stream * s, const lzma_filter* filters) lzma_nothrow,
              (s, filters))
UNZ_ON_DEMAND(lzma, lzma_ret, lzma_code, (lzma_stream * s, lzma_action action) lzma_nothrow, (s, action))
UNZ_ON_DEMAND(lzma, uint64_t, lzma_memusage, (const lzma_stream* s)lzma_nothrow, (s))
UNZ_ON_DEMAND(lzma, void, lzma_end, (lzma_stream * s) lzma_nothrow, (s))
