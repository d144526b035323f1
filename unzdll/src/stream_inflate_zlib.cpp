/*
 * Streams raw deflate through zlib: one z_stream, set up in the constructor, carries the window
 * and the position from one Run to the next.
 */
#include "stream_inflate.h"

#include <zlib.h>

namespace unz {

namespace {

class ZlibInflate : public MethodDecoder {
public:
    // Negative window bits select raw deflate, without zlib's header and checksum.
    ZlibInflate() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~ZlibInflate() override { inflateEnd(&z_); }
    ZlibInflate(const ZlibInflate&) = delete;
    ZlibInflate& operator=(const ZlibInflate&) = delete;

    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        if (!ok_)
            return MethodStep::Damaged;
        const int r = StepStream(z_, in, inLeft, out, outLeft, [&] { return inflate(&z_, Z_NO_FLUSH); });
        if (r == Z_STREAM_END)
            return MethodStep::End;
        // Z_BUF_ERROR means only that this input and room allowed no progress, so it is no damage.
        if (r == Z_OK || r == Z_BUF_ERROR)
            return MethodStep::More;
        return MethodStep::Damaged;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

} // namespace

std::unique_ptr<MethodDecoder> MakeInflate()
{
    return std::make_unique<ZlibInflate>();
}

// zlib decodes at about half libdeflate's speed.
bool InflateStreamsFast()
{
    return false;
}

} // namespace unz
