// libFuzzer target: any bytes (after a first byte choosing piece sizes)
// decoded as a Deflate64 stream, whole and in small pieces.
#include "decoder_pieces.h"
#include "deflate64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Enough output to go round the 64 KiB window.
    return fuzzing::WholeAndInPieces([] { return unz::MakeDeflate64(); }, 72 * 1024, data, size);
}
