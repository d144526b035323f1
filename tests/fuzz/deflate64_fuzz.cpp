// libFuzzer target: any bytes (after a first byte choosing piece sizes)
// decoded as a Deflate64 stream, whole and in small pieces.  Nothing may
// crash, hang, read astray or stall with input and room left, and the
// pieces must give the bytes and the ending the whole gives.
#include "deflate64.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Enough output to go round the 64 KiB window; a hostile stream can ask
// for gigabytes.
constexpr size_t kLimit = 72 * 1024;

struct Outcome {
    std::string bytes;
    unz::DecodeStatus status = unz::DecodeStatus::Ok;
};

Outcome Decode(const uint8_t* data, size_t size, size_t inStep, size_t outStep)
{
    Outcome o;
    auto decoder = unz::MakeDeflate64();
    std::vector<uint8_t> buffer(outStep);
    const uint8_t* in = data;
    size_t inLeft = 0, fed = 0;
    while (o.bytes.size() < kLimit) {
        // The next piece once the decoder took all of the last, as the
        // library feeds it.
        if (inLeft == 0 && fed < size) {
            in = data + fed;
            inLeft = std::min(inStep, size - fed);
            fed += inLeft;
        }
        uint8_t* out = buffer.data();
        size_t outLeft = buffer.size();
        const size_t before = inLeft;
        o.status = decoder->Run(in, inLeft, out, outLeft);
        const size_t made = size_t(out - buffer.data());
        o.bytes.append(reinterpret_cast<const char*>(buffer.data()), made);
        if (o.status != unz::DecodeStatus::Ok)
            break;
        if (made == 0 && before == inLeft) {
            if (inLeft)
                __builtin_trap(); // stalled with input and room
            if (fed == size)
                break; // the input is over before the stream
        }
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t inStep = 1 + data[0] % 16, outStep = 1 + (data[0] >> 4) * 331;
    ++data, --size;
    Outcome whole = Decode(data, size, size ? size : 1, 64 * 1024);
    Outcome pieces = Decode(data, size, inStep, outStep);
    const bool cut = whole.bytes.size() >= kLimit || pieces.bytes.size() >= kLimit;
    whole.bytes.resize(std::min(whole.bytes.size(), kLimit));
    pieces.bytes.resize(std::min(pieces.bytes.size(), kLimit));
    if (whole.bytes != pieces.bytes || (!cut && whole.status != pieces.status))
        __builtin_trap();
    return 0;
}
