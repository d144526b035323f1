// Running a streaming decoder over an entry's stored bytes.  The one rule
// for when a stream is done (its end, or the input used up with nothing
// more coming out) and for when it is damaged (a decoder error, more
// output than declared, a decoder that no longer moves), for the batch and
// for the threads that decode ahead of it alike.
#pragma once

#include "decoders.h"
#include "unz_result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace unz {

// Output comes in pieces of at most this.
constexpr size_t kStreamPiece = 256 * 1024;

// The next stored bytes in `in` and `n`; `n` 0 when there are no more.
// False stops the run (reading failed, or the batch is cancelled).
using NextInput = std::function<bool(const uint8_t*& in, size_t& n)>;
// One piece of output; false stops the run.
using TakeOutput = std::function<bool(const uint8_t* p, size_t n)>;

// How the run went: None when the stream ended (a short one shows in the
// caller's size check); Damaged once what came before the damage (at most
// the declared size) was taken; NoMemory when the decoder needs more than
// it may have (its MemoryNeeded); Stopped when `next` or `take` said so.
// At most `declared` bytes reach `take`: a stream that makes more is
// damaged there.  `buffer` is the caller's, kept between entries; `take`
// may swap it for another of kStreamPiece bytes, and the next piece is
// decoded there (so pieces can be handed to another thread uncopied).
Fault DecodeStream(MethodDecoder& decoder, uint64_t declared, const NextInput& next, const TakeOutput& take,
                   std::vector<uint8_t>& buffer);

} // namespace unz
