// bzip2, LZMA, xz and zstd, from their libraries.
#include "extra_decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace unz {

namespace {

class Bzip2 : public Decoder {
public:
    Bzip2() { ok_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK; }
    ~Bzip2() override { BZ2_bzDecompressEnd(&s_); }
    DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        if (!ok_)
            return DecodeStatus::Error;
        const int r = StepStream(s_, in, inLeft, out, outLeft, [&] { return BZ2_bzDecompress(&s_); });
        if (r == BZ_STREAM_END)
            return DecodeStatus::End;
        return r == BZ_OK ? DecodeStatus::Ok : DecodeStatus::Error;
    }

private:
    bz_stream s_{};
    bool ok_ = false;
};

// A liblzma decoder, set up by the subclass.
class LzmaCoder : public Decoder {
public:
    ~LzmaCoder() override { lzma_end(&s_); }

protected:
    DecodeStatus Code(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft)
    {
        const lzma_ret r = StepStream(s_, in, inLeft, out, outLeft, [&] { return lzma_code(&s_, LZMA_RUN); });
        if (r == LZMA_STREAM_END)
            return DecodeStatus::End;
        return r == LZMA_OK || r == LZMA_BUF_ERROR ? DecodeStatus::Ok : DecodeStatus::Error;
    }

    lzma_stream s_ = LZMA_STREAM_INIT;
};

// LZMA as zip stores it: a 4-byte header (version, properties size), the
// 5 property bytes, then the raw LZMA1 stream.  The stream ends at the
// entry's size, with an end marker or without one (flag bit 1 clear).
class Lzma : public LzmaCoder {
public:
    explicit Lzma(uint64_t expectedSize) : expected_(expectedSize) {}
    ~Lzma() override { free(filter_.options); }
    DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        while (!started_) {
            const size_t need = 9 - header_.size();
            const size_t n = std::min(need, inLeft);
            header_.append(reinterpret_cast<const char*>(in), n);
            in += n, inLeft -= n;
            if (header_.size() < 9)
                return inLeft ? DecodeStatus::Error : DecodeStatus::Ok;
            const auto* h = reinterpret_cast<const uint8_t*>(header_.data());
            if ((h[2] | (h[3] << 8)) != 5)
                return DecodeStatus::Error;
            filter_.id = LZMA_FILTER_LZMA1;
            filter_.options = nullptr;
            if (lzma_properties_decode(&filter_, nullptr, h + 4, 5) != LZMA_OK)
                return DecodeStatus::Error;
            // A dictionary larger than the whole output is never used: a
            // hostile header must not make the decoder take gigabytes.
            auto* opts = static_cast<lzma_options_lzma*>(filter_.options);
            const uint64_t needed = std::max<uint64_t>(expected_ + 1, LZMA_DICT_SIZE_MIN);
            if (opts->dict_size > needed)
                opts->dict_size = uint32_t(needed);
            // The size given, the stream ends there; an end marker right
            // after it is taken, one anywhere else is damage.
            filter_.id = LZMA_FILTER_LZMA1EXT;
            opts->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
            opts->ext_size_low = uint32_t(expected_);
            opts->ext_size_high = uint32_t(expected_ >> 32);
            lzma_filter filters[2] = {filter_, {LZMA_VLI_UNKNOWN, nullptr}};
            if (lzma_raw_decoder(&s_, filters) != LZMA_OK)
                return DecodeStatus::Error;
            started_ = true;
        }
        return Code(in, inLeft, out, outLeft);
    }

private:
    lzma_filter filter_{};
    std::string header_;
    bool started_ = false;
    uint64_t expected_;
};

// xz as zip stores it (method 95): one whole .xz stream.  A stream needing
// more than 128 MiB to decode (twice what xz -9 needs) is refused as
// damaged, so a hostile header can't make the decoder take gigabytes.
class Xz : public LzmaCoder {
public:
    Xz() { ok_ = lzma_stream_decoder(&s_, 128u << 20, 0) == LZMA_OK; }
    DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        return ok_ ? Code(in, inLeft, out, outLeft) : DecodeStatus::Error;
    }

private:
    bool ok_ = false;
};

class Zstd : public Decoder {
public:
    Zstd() : d_(ZSTD_createDStream())
    {
        // Frames asking for windows above 128 MiB are refused.
        if (d_)
            ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, 27);
    }
    ~Zstd() override { ZSTD_freeDStream(d_); }
    DecodeStatus Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        if (!d_)
            return DecodeStatus::Error;
        ZSTD_inBuffer i{in, inLeft, 0};
        ZSTD_outBuffer o{out, outLeft, 0};
        const size_t r = ZSTD_decompressStream(d_, &o, &i);
        in += i.pos, inLeft -= i.pos, out += o.pos, outLeft -= o.pos;
        if (ZSTD_isError(r))
            return DecodeStatus::Error;
        return r == 0 ? DecodeStatus::End : DecodeStatus::Ok;
    }

private:
    ZSTD_DStream* d_;
};

} // namespace

std::unique_ptr<Decoder> MakeExtraDecoder(uint16_t method, uint64_t expectedSize)
{
    switch (method) {
    case 12: return std::make_unique<Bzip2>();
    case 14: return std::make_unique<Lzma>(expectedSize);
    case 95: return std::make_unique<Xz>();
    case 93: return std::make_unique<Zstd>();
    default: return nullptr;
    }
}

} // namespace unz
