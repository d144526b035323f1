/*
 * Compresses a whole string in memory with libbz2, liblzma or libzstd and hands back the packed
 * bytes. Each packer makes its output buffer up front, larger than the result should need, lets
 * the library fill it, then cuts it to the length written. An encoder that reports an error, or
 * runs out of room, ends in a std::runtime_error. Calls share no state.
 */
#include "packers.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <stdexcept>

namespace packers {

namespace {

const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Half as much again plus 4096 leaves space for headers and for data that does not shrink: 1000
// bytes get 5596, none get 4096.
std::string Room(const std::string& data)
{
    return std::string(data.size() + data.size() / 2 + 4096, '\0');
}

} // namespace

std::string Bzip2(const std::string& data, int level)
{
    std::string out = Room(data);
    // Goes in as the room available, comes back as the length written.
    unsigned int n = unsigned(out.size());
    if (BZ2_bzBuffToBuffCompress(&out[0], &n, const_cast<char*>(data.data()), unsigned(data.size()), level, 0, 0) !=
        BZ_OK)
        throw std::runtime_error("bzip2 failed");
    out.resize(n);
    return out;
}

std::string ZipLzma(const std::string& data, const LzmaSettings& s)
{
    lzma_options_lzma opts;
    // The preset fills every field, so it must come before the settings that override it.
    lzma_lzma_preset(&opts, s.preset);
    opts.dict_size = s.dictionary;
    opts.lc = s.lc, opts.lp = s.lp, opts.pb = s.pb;
    // Plain LZMA1 raw encoding always writes the end marker; the EXT filter leaves it to this
    // flag.
    opts.ext_flags = s.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opts}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t props[5];
    std::string out = Room(data);
    size_t pos = 0;
    if (lzma_properties_encode(filters, props) != LZMA_OK ||
        lzma_raw_buffer_encode(filters, nullptr, Bytes(data), data.size(), reinterpret_cast<uint8_t*>(&out[0]), &pos,
                               out.size()) != LZMA_OK)
        throw std::runtime_error("LZMA failed");
    out.resize(pos);
    // The explicit 4 keeps the closing zero byte, which a C string would lose.
    return std::string("\x09\x14\x05\x00", 4) + std::string(reinterpret_cast<const char*>(props), 5) + out;
}

std::string ZipLzma(const std::string& data, uint32_t dictionary)
{
    LzmaSettings s;
    s.dictionary = dictionary;
    s.preset = 1;
    return ZipLzma(data, s);
}

std::string Xz(const std::string& data, uint32_t dictionary)
{
    lzma_options_lzma opts;
    lzma_lzma_preset(&opts, 1);
    opts.dict_size = dictionary;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opts}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out = Room(data);
    size_t pos = 0;
    if (lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr, Bytes(data), data.size(),
                                  reinterpret_cast<uint8_t*>(&out[0]), &pos, out.size()) != LZMA_OK)
        throw std::runtime_error("xz failed");
    out.resize(pos);
    return out;
}

std::string XzBlocks(const std::string& data, uint64_t blockSize)
{
    lzma_mt mt{};
    mt.threads = 1;
    mt.block_size = blockSize;
    mt.preset = 1;
    mt.check = LZMA_CHECK_CRC32;
    lzma_stream s = LZMA_STREAM_INIT;
    // Even with one thread, this encoder splits the data at block_size: 5 MiB in 2 MiB blocks
    // makes three.
    if (lzma_stream_encoder_mt(&s, &mt) != LZMA_OK)
        throw std::runtime_error("xz failed");
    std::string out = Room(data);
    s.next_in = Bytes(data);
    s.avail_in = data.size();
    s.next_out = reinterpret_cast<uint8_t*>(&out[0]);
    s.avail_out = out.size();
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK && s.avail_out > 0) // the encoder's thread finishes it
        r = lzma_code(&s, LZMA_FINISH);
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    // Stopping for lack of room leaves LZMA_OK here, so a cut stream is refused too.
    if (r != LZMA_STREAM_END)
        throw std::runtime_error("xz failed");
    return out;
}

std::string Zstd(const std::string& data, int windowLog, bool contentSize)
{
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
    // A size told ahead is written in the frame, and shrinks the window to
    // fit it; untold, the window stays as asked.
    if (contentSize)
        ZSTD_CCtx_setPledgedSrcSize(c, data.size());
    std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
    ZSTD_outBuffer o{&out[0], out.size(), 0};
    ZSTD_inBuffer i{data.data(), data.size(), 0};
    // Were ZSTD_e_end given in the first call, zstd would take the input's size as known even when
    // none was pledged.
    size_t left = ZSTD_compressStream2(c, &o, &i, ZSTD_e_continue);
    while (!ZSTD_isError(left) && (left = ZSTD_compressStream2(c, &o, &i, ZSTD_e_end)) != 0)
        continue;
    ZSTD_freeCCtx(c);
    if (ZSTD_isError(left))
        throw std::runtime_error("zstd failed");
    out.resize(o.pos);
    return out;
}

} // namespace packers
