// libFuzzer target: any bytes (after a first byte choosing piece sizes)
// decoded as an xz entry (method 95), whole and in small pieces.  liblzma
// may find damage after more or fewer bytes, so only whole streams must
// give the same bytes both ways.
#include "decoder_memory.h"
#include "decoder_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Dictionaries up to the 32-bit build's limit: a larger one would pass
    // the fuzzer's 2 GiB bound on one allocation.
    static const bool limited = (unz::SetDecoderMemoryLimit(1u << 30), true);
    (void)limited;
    constexpr size_t kLimit = 256 * 1024;
    return fuzzing::WholeAndInPieces([] { return unz::MakeDecoder(95, kLimit); }, kLimit, data, size,
                                     /*sameOnDamage=*/false);
}
