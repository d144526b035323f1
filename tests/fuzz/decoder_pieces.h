// A decoder fed an input whole and in small pieces (sizes chosen by the
// input's first byte), as the library feeds it.  Nothing may crash, hang,
// read astray or stall with input and room left, and the pieces must give
// the bytes and the ending the whole gives.
#pragma once

#include "decoders.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace fuzzing {

struct Outcome {
    std::string bytes;
    unz::DecodeStatus status = unz::DecodeStatus::Ok;
};

template <typename Make>
Outcome Decode(Make make, size_t limit, const uint8_t* data, size_t size, size_t inStep, size_t outStep)
{
    Outcome o;
    std::unique_ptr<unz::Decoder> decoder = make();
    std::vector<uint8_t> buffer(outStep);
    const uint8_t* in = data;
    size_t inLeft = 0, fed = 0;
    while (o.bytes.size() < limit) {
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
    Outcome whole = Decode(make, limit, data, size, size ? size : 1, 64 * 1024);
    Outcome pieces = Decode(make, limit, data, size, inStep, outStep);
    const bool cut = whole.bytes.size() >= limit || pieces.bytes.size() >= limit;
    const bool damaged = whole.status == unz::DecodeStatus::Error || pieces.status == unz::DecodeStatus::Error;
    if (damaged && !sameOnDamage)
        return 0;
    whole.bytes.resize(std::min(whole.bytes.size(), limit));
    pieces.bytes.resize(std::min(pieces.bytes.size(), limit));
    if (whole.bytes != pieces.bytes || (!cut && whole.status != pieces.status))
        __builtin_trap();
    return 0;
}

} // namespace fuzzing
