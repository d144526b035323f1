#include "stream_inflate.h"

#include <isa-l/igzip_lib.h>

namespace unz {

namespace {

class IsalInflate : public MethodDecoder {
public:
    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        // Made on first use: decoders are also made only to see that a
        // method is known, and most deflate entries decode in one call.
        if (!state_) {
            state_.reset(new inflate_state); // isal_inflate_init sets what it reads
            isal_inflate_init(state_.get());
            state_->crc_flag = ISAL_DEFLATE; // raw deflate; the batch checks the CRC
        }
        inflate_state& s = *state_;
        if (s.block_state == ISAL_BLOCK_FINISH)
            return MethodStep::End;
        const int r = StepStream(s, in, inLeft, out, outLeft, [&] { return isal_inflate(&s); });
        if (r < 0)
            return MethodStep::Damaged;
        return s.block_state == ISAL_BLOCK_FINISH ? MethodStep::End : MethodStep::More;
    }

private:
    std::unique_ptr<inflate_state> state_; // some 85 KiB of tables and history
};

} // namespace

std::unique_ptr<MethodDecoder> MakeInflate()
{
    return std::make_unique<IsalInflate>();
}

// ISA-L streams at libdeflate's one-call speed (1 GiB of text in about the
// same 1.6 s here), where zlib takes 3.9 s.
bool InflateStreamsFast()
{
    return true;
}

} // namespace unz
