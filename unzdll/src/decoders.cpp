/*
 * Chooses a decoder by zip method number: stored data are copied here, 8 and 9 have their own
 * makers, and other numbers go to MakeExtraDecoder, whose result is returned as it is.
 */
#include "decoders.h"

#include "deflate64.h"
#include "extra_decoders.h"
#include "stream_inflate.h"

#include <algorithm>
#include <cstring>

namespace unz {

namespace {

class Stored : public MethodDecoder {
public:
    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        // The smaller side bounds the copy: 10 bytes in and room for 4 move 4 and leave 6.
        const size_t n = std::min(inLeft, outLeft);
        std::memcpy(out, in, n);
        in += n, inLeft -= n, out += n, outLeft -= n;
        // End is never returned, so the caller must judge completeness by its own counts.
        return MethodStep::More; // stored data end with their input
    }
};

} // namespace

std::string UnreadableMethodName(uint16_t method)
{
    switch (method) {
    case 1: return "method 1 (shrink)";
    case 6: return "method 6 (implode)";
    case 19: return "method 19 (LZ77)";
    case 96: return "method 96 (JPEG)";
    case 97: return "method 97 (WavPack)";
    case 98: return "method 98 (PPMd)";
    case 99: return "method 99 (AES encryption)";
    default: return "method " + std::to_string(method);
    }
}

std::unique_ptr<MethodDecoder> MakeDecoder(uint16_t method, uint64_t expectedSize)
{
    switch (method) {
    case 0: return std::make_unique<Stored>();
    case 8: return MakeInflate();
    case 9: return MakeDeflate64();
    default: return MakeExtraDecoder(method, expectedSize);
    }
}

} // namespace unz
