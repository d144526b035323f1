// libzstd's functions the unzip library calls, opened at the first (on_demand.h).
#include "on_demand.h"

#define ZSTD_STATIC_LINKING_ONLY // the frame's header, and the memory it asks
#include <zstd.h>
#include <zstd_errors.h>

namespace {
// The wrappers below share this one object, so the library is opened at most once for them, even
// when several threads make the first call together.
unz::on_demand::Library zstd(UNZ_LIBRARY_ZSTD);
} // namespace

// Each use gives the return type, the name, the typed parameters and then the bare arguments,
// which must keep the parameters' order. A function without parameters, as here, gives (void) and
// ().
UNZ_ON_DEMAND(zstd, ZSTD_DStream*, ZSTD_createDStream, (void), ())
UNZ_ON_DEMAND(zstd, size_t, ZSTD_freeDStream, (ZSTD_DStream * s), (s))
UNZ_ON_DEMAND(zstd, ZSTD_bounds, ZSTD_dParam_getBounds, (ZSTD_dParameter parameter), (parameter))
UNZ_ON_DEMAND(zstd, size_t, ZSTD_DCtx_setParameter, (ZSTD_DCtx * c, ZSTD_dParameter parameter, int value),
              (c, parameter, value))
UNZ_ON_DEMAND(zstd, size_t, ZSTD_getFrameHeader, (ZSTD_frameHeader * header, const void* src, size_t size),
              (header, src, size))
UNZ_ON_DEMAND(zstd, size_t, ZSTD_estimateDStreamSize, (size_t windowSize), (windowSize))
UNZ_ON_DEMAND(zstd, size_t, ZSTD_decompressStream, (ZSTD_DStream * s, ZSTD_outBuffer* out, ZSTD_inBuffer* in),
              (s, out, in))
UNZ_ON_DEMAND(zstd, unsigned, ZSTD_isError, (size_t code), (code))
UNZ_ON_DEMAND(zstd, ZSTD_ErrorCode, ZSTD_getErrorCode, (size_t code), (code))
