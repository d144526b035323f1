// bzip2, LZMA, xz and zstd, from their libraries.
#include "extra_decoders.h"

#include "decoder_memory.h"
#include "page_memory.h"

#include <bzlib.h>
#include <lzma.h>
#define ZSTD_STATIC_LINKING_ONLY // the frame's header, and the memory it asks
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace unz {

namespace {

// One bzip2 stream, or several one after another (pbzip2 writes them):
// bytes after a stream that start no other are left, as bzip2 leaves them.
class Bzip2 : public MethodDecoder {
public:
    Bzip2() { ok_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK; }
    ~Bzip2() override { BZ2_bzDecompressEnd(&s_); }
    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        if (!ok_)
            return MethodStep::Damaged;
        if (ended_) {
            if (inLeft == 0) // the stored bytes may end here
                return MethodStep::More;
            ended_ = false;
            BZ2_bzDecompressEnd(&s_);
            ok_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK;
            if (!ok_)
                return MethodStep::NoMemory;
            following_ = true;
        }
        const int r = StepStream(s_, in, inLeft, out, outLeft, [&] { return BZ2_bzDecompress(&s_); });
        switch (r) {
        case BZ_STREAM_END: ended_ = true; return MethodStep::More;
        case BZ_OK: return MethodStep::More;
        case BZ_MEM_ERROR: return MethodStep::NoMemory;
        case BZ_DATA_ERROR_MAGIC: return following_ ? MethodStep::End : MethodStep::Damaged;
        default: return MethodStep::Damaged;
        }
    }
    // A block of 900,000 bytes as 32-bit words, and the decoder's tables.
    uint64_t MemoryNeeded() const override { return 3700000; }

private:
    bz_stream s_{};
    bool ok_ = false;
    bool ended_ = false;     // a stream ended: another may follow
    bool following_ = false; // after the first stream
};

// A liblzma decoder, set up by the subclass.
class LzmaCoder : public MethodDecoder {
public:
    ~LzmaCoder() override { lzma_end(&s_); }
    uint64_t MemoryNeeded() const override { return needed_; }

protected:
    MethodStep Code(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft)
    {
        const lzma_ret r = StepStream(s_, in, inLeft, out, outLeft, [&] { return lzma_code(&s_, LZMA_RUN); });
        switch (r) {
        case LZMA_STREAM_END: return MethodStep::End;
        case LZMA_OK:
        case LZMA_BUF_ERROR: return MethodStep::More;
        // The limit given to the decoder, or the system's memory: either
        // way the decoder knows what it asked for.
        case LZMA_MEMLIMIT_ERROR:
        case LZMA_MEM_ERROR: needed_ = std::max(needed_, lzma_memusage(&s_)); return MethodStep::NoMemory;
        default: return MethodStep::Damaged;
        }
    }

    lzma_stream s_ = LZMA_STREAM_INIT;
    uint64_t needed_ = 0;
};

// LZMA as zip stores it: a 4-byte header (version, properties size), the
// 5 property bytes, then the raw LZMA1 stream.  The stream ends at the
// entry's size, with an end marker or without one (flag bit 1 clear).
class Lzma : public LzmaCoder {
public:
    explicit Lzma(uint64_t expectedSize) : expected_(expectedSize) {}
    ~Lzma() override { free(filter_.options); }
    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        while (!started_) {
            const size_t need = 9 - header_.size();
            const size_t n = std::min(need, inLeft);
            header_.append(reinterpret_cast<const char*>(in), n);
            in += n, inLeft -= n;
            if (header_.size() < 9)
                return inLeft ? MethodStep::Damaged : MethodStep::More;
            const auto* h = reinterpret_cast<const uint8_t*>(header_.data());
            if ((h[2] | (h[3] << 8)) != 5)
                return MethodStep::Damaged;
            filter_.id = LZMA_FILTER_LZMA1;
            filter_.options = nullptr;
            if (lzma_properties_decode(&filter_, nullptr, h + 4, 5) != LZMA_OK)
                return MethodStep::Damaged;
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
            needed_ = lzma_raw_decoder_memusage(filters);
            if (needed_ == UINT64_MAX) // properties liblzma can't decode
                return MethodStep::Damaged;
            if (needed_ > DecoderMemoryLimit())
                return MethodStep::NoMemory;
            const lzma_ret r = lzma_raw_decoder(&s_, filters);
            if (r == LZMA_MEM_ERROR)
                return MethodStep::NoMemory;
            if (r != LZMA_OK)
                return MethodStep::Damaged;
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

// xz as zip stores it (method 95): one whole .xz stream, decoded within
// the decoders' memory limit.
class Xz : public LzmaCoder {
public:
    Xz() { ok_ = lzma_stream_decoder(&s_, DecoderMemoryLimit(), 0) == LZMA_OK; }
    // Where threads would pass their limit the decoder goes on in one,
    // and stops (as needing memory) only where one would pass the limit.
    explicit Xz(unsigned threads)
    {
        lzma_mt mt{};
        mt.threads = threads;
        mt.memlimit_stop = DecoderMemoryLimit();
        // Threads hold whole blocks: a quarter of the machine at most.
        mt.memlimit_threading = std::min(DecoderMemoryLimit(), PhysicalMemory() / 4);
        ok_ = lzma_stream_decoder_mt(&s_, &mt) == LZMA_OK;
    }
    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        return ok_ ? Code(in, inLeft, out, outLeft) : MethodStep::Damaged;
    }

private:
    bool ok_ = false;
};

// What decoding a zstd frame with this window takes: the window, and the
// decoder's own buffers.
uint64_t ZstdMemory(uint64_t window)
{
    return window + ZSTD_estimateDStreamSize(size_t(std::min<uint64_t>(window, ZSTD_BLOCKSIZE_MAX)));
}

// The window a frame's header asks for, read here where the library
// refuses to read one beyond its largest: the exponent and eighths of the
// window descriptor after the magic number and the flags (a frame of a
// single segment has none, and its size for window).  0 when there is none.
uint64_t AskedWindow(const uint8_t* p, size_t n)
{
    if (n < 6 || (p[4] & 0x20))
        return 0;
    const uint64_t base = uint64_t(1) << (10 + (p[5] >> 3));
    return base + base / 8 * (p[5] & 7);
}

class Zstd : public MethodDecoder {
public:
    Zstd() : d_(ZSTD_createDStream())
    {
        // Windows are held to the memory limit by the frame's header, read
        // before decoding; the library's own bound stays out of the way.
        if (d_)
            ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound);
    }
    ~Zstd() override { ZSTD_freeDStream(d_); }
    MethodStep Run(const uint8_t*& in, size_t& inLeft, uint8_t*& out, size_t& outLeft) override
    {
        if (!d_)
            return MethodStep::Damaged;
        // The first piece holds the whole header, unless the stored bytes
        // end in it (damage the decoder finds).  The library keeps no more
        // of the window than the frame's size, when the frame gives it.
        if (!sized_ && inLeft > 0) {
            sized_ = true;
            ZSTD_frameHeader h;
            const size_t r = ZSTD_getFrameHeader(&h, in, inLeft);
            if (r == 0 && h.frameType == ZSTD_frame) {
                window_ = h.windowSize;
                const bool sized = h.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN;
                needed_ = ZstdMemory(sized ? std::min<uint64_t>(window_, h.frameContentSize) : window_);
                if (needed_ > DecoderMemoryLimit())
                    return MethodStep::NoMemory;
            } else if (ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge) {
                window_ = AskedWindow(in, inLeft);
                needed_ = ZstdMemory(window_);
                return MethodStep::NoMemory;
            }
        }
        ZSTD_inBuffer i{in, inLeft, 0};
        ZSTD_outBuffer o{out, outLeft, 0};
        const size_t r = ZSTD_decompressStream(d_, &o, &i);
        in += i.pos, inLeft -= i.pos, out += o.pos, outLeft -= o.pos;
        if (!ZSTD_isError(r))
            return r == 0 ? MethodStep::End : MethodStep::More;
        switch (ZSTD_getErrorCode(r)) {
        // A window beyond the library's largest is refused whatever the
        // frame's size: it needs all of it.
        case ZSTD_error_frameParameter_windowTooLarge: needed_ = ZstdMemory(window_); return MethodStep::NoMemory;
        case ZSTD_error_memory_allocation: return MethodStep::NoMemory;
        default: return MethodStep::Damaged;
        }
    }
    uint64_t MemoryNeeded() const override { return needed_; }

private:
    ZSTD_DStream* d_;
    bool sized_ = false;  // the frame's header was looked at
    uint64_t window_ = 0; // as the header asks it
    uint64_t needed_ = 0;
};

} // namespace

std::unique_ptr<MethodDecoder> MakeExtraDecoder(uint16_t method, uint64_t expectedSize)
{
    switch (method) {
    case 12: return std::make_unique<Bzip2>();
    case 14: return std::make_unique<Lzma>(expectedSize);
    case 95: return std::make_unique<Xz>();
    case 93: return std::make_unique<Zstd>();
    default: return nullptr;
    }
}

std::unique_ptr<MethodDecoder> MakeThreadedXz(unsigned threads)
{
    return std::make_unique<Xz>(threads);
}

} // namespace unz
