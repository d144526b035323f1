// Streaming decoders for the compression methods this library reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace unz {

// How one call of a method's decoder went.
enum class MethodStep {
    More,     // call again (with more input or more room)
    End,      // the stream is complete
    Damaged,  // the data can't be decoded
    NoMemory, // decoding needs more memory than the limit or the system gives
};

// Decodes one compression method's stream, piece by piece.
class MethodDecoder {
public:
    virtual ~MethodDecoder() = default;
    // Consumes input and fills output; advances both.
    virtual MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) = 0;
    // After NoMemory: the bytes decoding needs (as far as it got to know).
    virtual uint64_t MemoryNeeded() const { return 0; }
};

// One call of a decoding library whose stream record has next_in,
// avail_in, next_out and avail_out (zlib, bzip2, liblzma, ISA-L): the
// record is pointed at the caller's buffers, at most 1 GiB of each for the
// libraries' 32-bit counts, `call` runs, and the caller's pointers move
// past what it took and made.  Returns what `call` returned.
template <class Stream, class Call>
auto StepStream(Stream& s, const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft, Call call)
{
    constexpr size_t kMostPerCall = size_t(1) << 30;
    s.next_in = reinterpret_cast<decltype(s.next_in)>(const_cast<uint8_t*>(in)); // the libraries only read it
    s.avail_in = static_cast<decltype(s.avail_in)>(std::min(inLeft, kMostPerCall));
    s.next_out = reinterpret_cast<decltype(s.next_out)>(out);
    s.avail_out = static_cast<decltype(s.avail_out)>(std::min(outLeft, kMostPerCall));
    const auto result = call();
    const size_t used = size_t(reinterpret_cast<const uint8_t*>(s.next_in) - in);
    const size_t made = size_t(reinterpret_cast<uint8_t*>(s.next_out) - out);
    in += used, inLeft -= used, out += made, outLeft -= made;
    return result;
}

// Null for a method this library can't read.  The expected output size
// bounds what the decoder may allocate.
std::unique_ptr<MethodDecoder> MakeDecoder(uint16_t method, uint64_t expectedSize);

// A method this library can't read, as the message that skips its entry
// names it ("method 98 (PPMd)"; one without a known name by its number
// alone).  Listings name methods their own way (unz's Method column).
std::string UnreadableMethodName(uint16_t method);

} // namespace unz
