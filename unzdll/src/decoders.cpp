#include "decoders.h"

#include "deflate64.h"
#include "extra_decoders.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace unz {

namespace {

class Stored : public Decoder {
public:
    DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        const size_t n = std::min(inLeft, outLeft);
        std::memcpy(out, in, n);
        in += n, inLeft -= n, out += n, outLeft -= n;
        return DecodeStatus::Ok; // stored data end with their input
    }
};

class Inflate : public Decoder {
public:
    Inflate() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~Inflate() override { inflateEnd(&z_); }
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

std::string MethodName(uint16_t method)
{
    switch (method) {
    case 0: return "stored";
    case 8: return "deflate";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "zstd";
    case 95: return "xz";
    case 1: return "method 1 (shrink)";
    case 6: return "method 6 (implode)";
    case 9: return "method 9 (Deflate64)";
    case 19: return "method 19 (LZ77)";
    case 96: return "method 96 (JPEG)";
    case 97: return "method 97 (WavPack)";
    case 98: return "method 98 (PPMd)";
    case 99: return "method 99 (AES encryption)";
    default: return "method " + std::to_string(method);
    }
}

std::unique_ptr<Decoder> MakeDecoder(uint16_t method, uint64_t expectedSize, std::string& name)
{
    name = MethodName(method);
    switch (method) {
    case 0: return std::make_unique<Stored>();
    case 8: return std::make_unique<Inflate>();
    case 9: return MakeDeflate64();
    default: return MakeExtraDecoder(method, expectedSize);
    }
}

} // namespace unz
