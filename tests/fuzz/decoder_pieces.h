// A decoder fed an input whole and in small pieces (sizes chosen by the
// input's first byte), as the library feeds it.  Nothing may crash, hang,
// read astray or stall with input and room left, and the pieces must give
// the bytes and the ending the whole gives.
#pragma once

#include "decoders.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzzing {

struct Outcome {
    std::string bytes;
    unz::MethodStep status = unz::MethodStep::More;
    bool outOfCalls = false; // stopped by maxCalls, not by the stream
};

// Calls a run in pieces makes at most: enough to cross every boundary a
// decoder has, few enough that one input costs milliseconds, not the
// hundreds of thousands of one-byte calls a long stream would take.
constexpr size_t kMaxCalls = 4096;

template <typename Make>
Outcome Decode(Make make, size_t limit, const uint8_t* data, size_t size, size_t inStep, size_t outStep,
               size_t maxCalls)
{
    Outcome o;
    std::unique_ptr<unz::MethodDecoder> decoder = make();
    std::vector<uint8_t> buffer(outStep);
    const uint8_t* in = data;
    size_t inLeft = 0, fed = 0;
    for (size_t calls = 0; o.bytes.size() < limit; ++calls) {
        if (calls == maxCalls) {
            o.outOfCalls = true;
            break;
        }
        // The next piece once the decoder took all of the last.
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
        if (o.status != unz::MethodStep::More)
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

// The whole test: `limit` bounds the output a hostile stream can ask for.
// Without `sameOnDamage` the two runs must agree only when the stream is
// whole (a library may find damage after more or fewer bytes).
template <typename Make>
int WholeAndInPieces(Make make, size_t limit, const uint8_t* data, size_t size, bool sameOnDamage = true)
{
    if (size < 1)
        return 0;
    const size_t inStep = 1 + data[0] % 16, outStep = 1 + (data[0] >> 4) * 331;
    ++data, --size;
    Outcome whole = Decode(make, limit, data, size, size ? size : 1, 64 * 1024, SIZE_MAX);
    // The pieces run stops early when its calls run out: it then shows
    // the start of what the whole run gives.
    Outcome pieces = Decode(make, limit, data, size, inStep, outStep, kMaxCalls);
    const bool cut = whole.bytes.size() >= limit || pieces.bytes.size() >= limit || pieces.outOfCalls;
    const bool damaged = whole.status == unz::MethodStep::Damaged || pieces.status == unz::MethodStep::Damaged;
    if (damaged && !sameOnDamage)
        return 0;
    const size_t compared = std::min({whole.bytes.size(), pieces.bytes.size(), limit});
    if (cut ? whole.bytes.compare(0, compared, pieces.bytes, 0, compared) != 0
            : whole.bytes != pieces.bytes || whole.status != pieces.status)
        __builtin_trap();
    return 0;
}

} // namespace fuzzing
