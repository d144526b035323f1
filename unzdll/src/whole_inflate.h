// Deflate decoded in one call, for entries whose output fits in memory:
// whole_inflate_libdeflate.cpp.  whole_inflate_zlib.cpp, which has no
// one-call decoder, is for a test build in which the streaming decoder
// does all entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace unz {

class WholeInflater {
public:
    WholeInflater();
    ~WholeInflater();
    WholeInflater(const WholeInflater&) = delete;
    WholeInflater& operator=(const WholeInflater&) = delete;

    bool Available() const;
    // True when `in` holds a whole valid deflate stream whose output fits
    // in `outSize` bytes; `actual` is its size.
    bool Decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize, size_t& actual);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace unz
