#include "decode_stream.h"

#include <algorithm>

namespace unz {

Fault DecodeStream(MethodDecoder& decoder, uint64_t declared, const NextInput& next, const TakeOutput& take,
                   std::vector<uint8_t>& buffer)
{
    buffer.resize(kStreamPiece);
    // Decoders take a valid pointer even with no input (memcpy's rule).
    static const uint8_t kNoInput[1] = {};
    const uint8_t* in = kNoInput;
    size_t inLeft = 0;
    bool inputEnded = false;
    uint64_t written = 0;
    for (;;) {
        // The next piece, once the decoder has taken all of the last.
        if (inLeft == 0 && !inputEnded) {
            if (!next(in, inLeft))
                return Fault::Stopped;
            inputEnded = inLeft == 0;
        }
        // One byte of room beyond the declared size shows a stream that
        // makes more.
        const uint64_t room = declared - std::min(written, declared) + 1;
        uint8_t* o = buffer.data();
        size_t outLeft = size_t(std::min<uint64_t>(kStreamPiece, room));
        const size_t before = inLeft;
        const MethodStep s = decoder.Run(in, inLeft, o, outLeft);
        const size_t made = size_t(o - buffer.data());
        if (written + made > declared) {
            const size_t kept = size_t(declared - written);
            return kept && !take(buffer.data(), kept) ? Fault::Stopped : Fault::Damaged;
        }
        if (made && !take(buffer.data(), made))
            return Fault::Stopped;
        written += made;
        if (s == MethodStep::Damaged)
            return Fault::Damaged;
        if (s == MethodStep::NoMemory)
            return Fault::NoMemory;
        if (s == MethodStep::End || (inLeft == 0 && inputEnded && made == 0))
            return Fault::None;
        if (made == 0 && before == inLeft && inLeft > 0)
            return Fault::Damaged; // no progress: the decoder is stuck
    }
}

} // namespace unz
