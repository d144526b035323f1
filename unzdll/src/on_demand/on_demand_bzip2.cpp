// libbz2's functions the unzip library calls, opened at the first (on_demand.h).
#include "on_demand.h"

#include <bzlib.h>

namespace {
unz::on_demand::Library bzip2(UNZ_LIBRARY_BZIP2);
} // namespace

UNZ_ON_DEMAND(bzip2, int, BZ2_bzDecompressInit, (bz_stream * s, int verbosity, int small), (s, verbosity, small))
UNZ_ON_DEMAND(bzip2, int, BZ2_bzDecompress, (bz_stream * s), (s))
UNZ_ON_DEMAND(bzip2, int, BZ2_bzDecompressEnd, (bz_stream * s), (s))
