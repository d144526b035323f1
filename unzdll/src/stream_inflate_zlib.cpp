#include "stream_inflate.h"

#include <zlib.h>

#include <algorithm>

namespace unz {

namespace {

class ZlibInflate : public Decoder {
public:
    ZlibInflate() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~ZlibInflate() override { inflateEnd(&z_); }
    ZlibInflate(const ZlibInflate&) = delete;
    ZlibInflate& operator=(const ZlibInflate&) = delete;

    DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        if (!ok_)
            return DecodeStatus::Error;
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = uInt(std::min<size_t>(inLeft, 1u << 30));
        z_.next_out = out;
        z_.avail_out = uInt(std::min<size_t>(outLeft, 1u << 30));
        const int r = inflate(&z_, Z_NO_FLUSH);
        const size_t usedIn = size_t(z_.next_in - in), madeOut = size_t(z_.next_out - out);
        in += usedIn, inLeft -= usedIn, out += madeOut, outLeft -= madeOut;
        if (r == Z_STREAM_END)
            return DecodeStatus::End;
        if (r == Z_OK || r == Z_BUF_ERROR)
            return DecodeStatus::Ok;
        return DecodeStatus::Error;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

} // namespace

std::unique_ptr<Decoder> MakeInflate()
{
    return std::make_unique<ZlibInflate>();
}

// zlib decodes at about half libdeflate's speed.
bool InflateStreamsFast()
{
    return false;
}

} // namespace unz
