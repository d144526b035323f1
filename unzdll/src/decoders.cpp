#include "decoders.h"

#include "deflate64.h"
#include "extra_decoders.h"
#include "stream_inflate.h"

#include <algorithm>
#include <cstring>

namespace unz {

namespace {

class Stored : public Decoder {
public:
    DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        const size_t n = std::min(inLeft, outLeft);
        std::memcpy(out, in, n);
        in += n, inLeft -= n, out += n, outLeft -= n;
        return DecodeStatus::Ok; // stored data end with their input
    }
};

// A method this library can't read, as the message that skips its entry
// names it ("method 98 (PPMd)"; one without a known name by its number
// alone).  Listings name methods their own way (unz's Method column).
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

} // namespace

std::unique_ptr<Decoder> MakeDecoder(uint16_t method, uint64_t expectedSize, std::string& name)
{
    std::unique_ptr<Decoder> decoder;
    switch (method) {
    case 0: decoder = std::make_unique<Stored>(); break;
    case 8: decoder = MakeInflate(); break;
    case 9: decoder = MakeDeflate64(); break;
    default: decoder = MakeExtraDecoder(method, expectedSize); break;
    }
    if (!decoder)
        name = UnreadableMethodName(method);
    return decoder;
}

} // namespace unz
