// ISA-L's functions the unzip library calls, opened at the first (on_demand.h).
#include "on_demand.h"

#include <isa-l/igzip_lib.h>

namespace {
unz::on_demand::Library isal(UNZ_LIBRARY_ISAL);
} // namespace

UNZ_ON_DEMAND(isal, void, isal_inflate_init, (inflate_state * state), (state))
UNZ_ON_DEMAND(isal, int, isal_inflate, (inflate_state * state), (state))
