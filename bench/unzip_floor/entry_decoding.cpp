/*
 * Turns one zip entry's packed bytes into its plain bytes in a caller's buffer of exactly the
 * entry's size. Decode first asks Reads whether the flags, method and sizes are ones handled here,
 * then branches on the method number to a helper or to libdeflate. The bzip2, LZMA and xz helpers
 * count a result as good only if the library succeeds and the output length equals the directory's
 * size. Only the deflate decompressor is kept between calls; the other methods hold no state.
 */
#include "entry_decoding.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>

#include <climits>
#include <cstring>

namespace unzfloor {
namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflate = 8;
constexpr uint16_t kBzip2 = 12;
constexpr uint16_t kLzma = 14;
constexpr uint16_t kXz = 95;
constexpr uint16_t kEncryptedFlag = 0x0001;

// A zip LZMA entry starts with its own header: the LZMA SDK's version (2
// bytes), the properties' size (2 bytes, 5), then the properties: one byte
// of lc/lp/pb and the dictionary's size (4 bytes).
constexpr size_t kLzmaVersionSize = 2;
constexpr size_t kLzmaPropertiesSizeSize = 2;
constexpr size_t kLzmaPropertiesSize = 5;
// 2 + 2 + 5 = 9, so the compressed data starts at offset 9 of the entry.
constexpr size_t kLzmaHeaderSize = kLzmaVersionSize + kLzmaPropertiesSizeSize + kLzmaPropertiesSize;
constexpr unsigned kLzmaLiteralContextBitsSpan = 9;  // lc in 0..8
constexpr unsigned kLzmaLiteralPositionBitsSpan = 5; // lp in 0..4
constexpr unsigned kLzmaPositionBitsSpan = 5;        // pb in 0..4
constexpr unsigned kLzmaPropertiesLimit =
    kLzmaLiteralContextBitsSpan * kLzmaLiteralPositionBitsSpan * kLzmaPositionBitsSpan;

DecodeStatus Copy(const ZipEntry& entry, uint8_t* out)
{
    // Stored bytes are their own output, so differing sizes mean a bad entry; the check also keeps
    // the copy within the packed bytes.
    if (entry.packedSize != entry.size)
        return DecodeStatus::Corrupt;
    std::memcpy(out, entry.packed, entry.size);
    return DecodeStatus::Decoded;
}

DecodeStatus Bunzip(const ZipEntry& entry, uint8_t* out)
{
    // Goes in as the room in `out` and comes back as the bytes written, which is how a short
    // result is noticed. Reads has already refused sizes that this cast would cut.
    unsigned int produced = static_cast<unsigned int>(entry.size);
    int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), &produced,
                                            const_cast<char*>(reinterpret_cast<const char*>(entry.packed)),
                                            static_cast<unsigned int>(entry.packedSize), 0, 0);
    return result == BZ_OK && produced == entry.size ? DecodeStatus::Decoded : DecodeStatus::Corrupt;
}

DecodeStatus Unlzma(const ZipEntry& entry, uint8_t* out)
{
    const uint8_t* header = entry.packed;
    // The length test must come first: it makes the reads of header[2] to header[8] here and below
    // stay inside the entry. The properties' size is little-endian.
    if (entry.packedSize < kLzmaHeaderSize || (header[2] | header[3] << 8) != kLzmaPropertiesSize ||
        header[4] >= kLzmaPropertiesLimit)
        return DecodeStatus::Corrupt;
    lzma_options_lzma options{};
    // The byte packs (pb * 5 + lp) * 9 + lc. For example 93 gives lc = 93 % 9 = 3, lp = 10 % 5 = 0
    // and pb = 10 / 5 = 2; the largest accepted, 224, gives 8, 4 and 4.
    unsigned bits = header[4];
    options.lc = bits % kLzmaLiteralContextBitsSpan;
    options.lp = bits / kLzmaLiteralContextBitsSpan % kLzmaLiteralPositionBitsSpan;
    options.pb = bits / kLzmaLiteralContextBitsSpan / kLzmaLiteralPositionBitsSpan;
    options.dict_size = header[5] | header[6] << 8 | header[7] << 16 | uint32_t(header[8]) << 24;
    // The size is known from the directory; the end marker may follow it or not.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // liblzma takes the 64-bit uncompressed size as two 32-bit halves.
    options.ext_size_low = uint32_t(entry.size);
    options.ext_size_high = uint32_t(entry.size >> 32);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    size_t inPosition = kLzmaHeaderSize, outPosition = 0;
    lzma_ret result = lzma_raw_buffer_decode(filters, nullptr, entry.packed, &inPosition, entry.packedSize, out,
                                             &outPosition, entry.size);
    return result == LZMA_OK && outPosition == entry.size ? DecodeStatus::Decoded : DecodeStatus::Corrupt;
}

// An xz stream (all its blocks, one after another, on this thread).
DecodeStatus Unxz(const ZipEntry& entry, uint8_t* out)
{
    // The largest value, so liblzma's memory limit never turns a stream down.
    uint64_t memoryLimit = UINT64_MAX;
    size_t inPosition = 0, outPosition = 0;
    lzma_ret result = lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, entry.packed, &inPosition, entry.packedSize,
                                                out, &outPosition, entry.size);
    return result == LZMA_OK && outPosition == entry.size ? DecodeStatus::Decoded : DecodeStatus::Corrupt;
}

} // namespace

void EntryDecoder::FreeDeflate::operator()(libdeflate_decompressor* d) const
{
    libdeflate_free_decompressor(d);
}

EntryDecoder::EntryDecoder() : deflate_(libdeflate_alloc_decompressor())
{
}

bool EntryDecoder::Reads(const ZipEntry& entry)
{
    // Tested before the method, since encryption hides the packed bytes whatever the method,
    // stored included.
    if (entry.flags & kEncryptedFlag)
        return false;
    switch (entry.method) {
    case kStored:
    case kDeflate:
    case kLzma:
    case kXz: return true;
    case kBzip2: // its one-shot call counts in unsigned int
        return entry.size <= UINT_MAX && entry.packedSize <= UINT_MAX;
    default: return false;
    }
}

DecodeStatus EntryDecoder::Decode(const ZipEntry& entry, uint8_t* out)
{
    // Keeps Decode in step with what Reads promised, and guards the narrowing casts in Bunzip.
    if (!Reads(entry))
        return DecodeStatus::Unsupported;
    switch (entry.method) {
    case kStored: return Copy(entry, out);
    case kDeflate:
        // No room for the actual size: libdeflate then insists on exactly entry.size bytes.
        return libdeflate_deflate_decompress(deflate_.get(), entry.packed, entry.packedSize, out, entry.size,
                                             nullptr) == LIBDEFLATE_SUCCESS
                   ? DecodeStatus::Decoded
                   : DecodeStatus::Corrupt;
    case kBzip2: return Bunzip(entry, out);
    case kLzma: return Unlzma(entry, out);
    case kXz: return Unxz(entry, out);
    default: return DecodeStatus::Unsupported;
    }
}

} // namespace unzfloor
