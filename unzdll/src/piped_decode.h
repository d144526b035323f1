// A large entry decoded on a thread of its own while the calling thread
// takes each piece (writes it, checks it, reports it): decoding and
// writing overlap on two cores instead of following each other.  Only
// `next` and the decoder run on the other thread; `take` and so every
// callback stay on the calling thread, in order.
#pragma once

#include "decode_stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace unz {

class PipedDecode {
public:
    // Entries from this size are worth a thread.
    static constexpr uint64_t kMinSize = 1u << 20;

    // As DecodeStream; `next` runs on the other thread.  Runs on the
    // calling thread alone when no thread can be started.  With `crc`, the
    // CRC of the pieces is kept on from it by the decoding thread, which
    // has time to spare where decoding is a copy: `take` need not check
    // them, and `crc` ends as the CRC through the last piece taken.
    Fault Run(MethodDecoder& decoder, uint64_t declared, const NextInput& next, const TakeOutput& take,
              uint32_t* crc = nullptr);

private:
    // Pieces decoded and not yet taken: enough to ride out a slow write,
    // few enough to stay in the processor's cache.
    static constexpr size_t kPieces = 8;
    struct Ring;

    void Decode(Ring& ring, MethodDecoder& decoder, uint64_t declared, const NextInput& next, const uint32_t* crc);
    bool TakeAll(Ring& ring, const TakeOutput& take, uint32_t* crc);

    std::array<std::vector<uint8_t>, kPieces> pieces_; // kept between entries
    std::vector<uint8_t> decoding_;                    // the piece being decoded
};

} // namespace unz
