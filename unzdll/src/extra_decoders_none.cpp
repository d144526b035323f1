// A build without the bzip2, LZMA, xz and zstd libraries reads none of
// those methods: their entries are skipped as unsupported.
#include "extra_decoders.h"

namespace unz {

std::unique_ptr<Decoder> MakeExtraDecoder(uint16_t, uint64_t)
{
    return nullptr;
}

} // namespace unz
