// Streaming decoders for the compression methods this library reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace unz {

enum class DecodeStatus { Ok, End, Error };

class Decoder {
public:
    virtual ~Decoder() = default;
    // Consumes input and fills output; advances both.  End: the stream is
    // complete.  Ok: call again (with more input or more room).
    virtual DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) = 0;
};

// Null for a method this library can't read; `name` then names it for the
// message that skips the entry.  The expected output size bounds what the
// decoder may allocate.
std::unique_ptr<Decoder> MakeDecoder(uint16_t method, uint64_t expectedSize, std::string& name);

} // namespace unz
