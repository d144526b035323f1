#include "stb_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// The file as stb sees it: bytes past the end read as zero.
struct Bytes {
    const unsigned char* data;
    std::size_t size;

    unsigned At(std::size_t i) const { return i < size ? data[i] : 0; }
    unsigned Be16(std::size_t i) const { return At(i) << 8 | At(i + 1); }
    std::uint32_t Be32(std::size_t i) const { return std::uint32_t(Be16(i)) << 16 | Be16(i + 2); }
    unsigned Le16(std::size_t i) const { return At(i) | At(i + 1) << 8; }
    std::uint32_t Le32(std::size_t i) const { return Le16(i) | std::uint32_t(Le16(i + 2)) << 16; }

    // Whether the file holds `fixed` bytes and then `units` of `perUnit`
    // bytes each (no product is formed: it could overflow).
    bool Holds(std::uint64_t fixed, std::uint64_t perUnit, std::uint64_t units) const
    {
        return size >= fixed && (perUnit == 0 || (size - fixed) / perUnit >= units);
    }
};

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const Bytes& b)
{
    return b.size >= 8 && std::memcmp(b.data, kPngSignature, 8) == 0;
}

// stb gathers IDAT chunks into one buffer grown to the declared length
// before reading it: a length past the end of the file costs up to 4 GiB
// for data that is not there.
bool PngChunkOverruns(const Bytes& b)
{
    if (!IsPng(b))
        return false;
    for (std::size_t pos = 8; pos + 8 <= b.size;) {
        const std::uint64_t length = b.Be32(pos);
        if (length > b.size - pos - 8)
            return true;
        if (std::memcmp(b.data + pos + 4, "IEND", 4) == 0)
            return false; // stb reads nothing after it
        pos += 12 + length;
    }
    return false;
}

// One DHT segment's tables, read as stb reads them (on past the segment's
// declared length if the tables say so).  stb builds each table into
// arrays of 256 codes without checking the count: more overruns them.
bool HuffmanTableOverruns(const Bytes& b, std::size_t pos, long length)
{
    while (length > 0) {
        const unsigned kind = b.At(pos);
        if ((kind >> 4) > 1 || (kind & 15) > 3)
            return false; // stb refuses the segment here
        unsigned codes = 0;
        for (std::size_t i = 1; i <= 16; ++i)
            codes += b.At(pos + i);
        if (codes > 256)
            return true;
        pos += 17 + codes;
        length -= long(17 + codes);
    }
    return false;
}

// A marker as stb reads one: 0xFF, any fill 0xFFs, then its code.  -1
// when there is no 0xFF.  Moves `pos` past what it read.
int ReadMarker(const Bytes& b, std::size_t& pos)
{
    if (b.At(pos++) != 0xFF)
        return -1;
    while (pos < b.size && b.At(pos) == 0xFF)
        ++pos;
    return int(b.At(pos++));
}

// Calls `visit(marker, pos)` for every segment stb could act on before the
// image ends (`pos` at its length field) until it returns true; whether
// one did.  Segment lengths are followed, and the bytes between segments
// (entropy-coded data or junk) scanned one at a time, as stb does when it
// looks for the next marker.
template <class Visit>
bool AnyJpegSegment(const Bytes& b, Visit visit)
{
    std::size_t pos = 0;
    if (ReadMarker(b, pos) != 0xD8)
        return false;
    while (pos < b.size) {
        const int marker = ReadMarker(b, pos);
        if (marker == 0xD9)
            return false; // end of image: stb stops
        // No marker, a stuffed zero, TEM and the restart markers: no length.
        if (marker <= 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        if (visit(marker, pos))
            return true;
        pos += b.Be16(pos);
    }
    return false;
}

bool JpegHuffmanOverruns(const Bytes& b)
{
    return AnyJpegSegment(b, [&](int marker, std::size_t pos) {
        return marker == 0xC4 && HuffmanTableOverruns(b, pos + 2, long(b.Be16(pos)) - 2);
    });
}

// The 8x8 blocks of every component of the frame whose header is at
// `pos`; 0 for a sampling factor of 0, which stb refuses.
std::uint64_t JpegBlocks(const Bytes& b, std::size_t pos)
{
    const std::uint64_t height = b.Be16(pos + 3), width = b.Be16(pos + 5);
    const unsigned components = b.At(pos + 7);
    unsigned hMax = 1, vMax = 1;
    for (unsigned c = 0; c < components; ++c) {
        const unsigned sampling = b.At(pos + 9 + 3 * c);
        if ((sampling >> 4) == 0 || (sampling & 15) == 0)
            return 0;
        hMax = std::max(hMax, sampling >> 4);
        vMax = std::max(vMax, sampling & 15);
    }
    std::uint64_t blocks = 0;
    for (unsigned c = 0; c < components; ++c) {
        const unsigned sampling = b.At(pos + 9 + 3 * c);
        const std::uint64_t w = (width * (sampling >> 4) + hMax - 1) / hMax;
        const std::uint64_t h = (height * (sampling & 15) + vMax - 1) / vMax;
        blocks += ((w + 7) / 8) * ((h + 7) / 8);
    }
    return blocks;
}

// A sequential JPEG (frames 0xC0 and 0xC1; stb reads the progressive 0xC2
// too) codes every block of every component once, in two bits at the
// fewest: a DC difference and an end of block.  A progressive one may
// leave blocks to scans that never come: no bound there.
bool JpegCutShort(const Bytes& b)
{
    bool cut = false;
    AnyJpegSegment(b, [&](int marker, std::size_t pos) {
        const bool sequential = marker == 0xC0 || marker == 0xC1;
        cut = sequential && !b.Holds(0, 1, JpegBlocks(b, pos) / 4);
        return sequential || marker == 0xC2; // stb reads the first frame only
    });
    return cut;
}

// The rows of a BMP stored as they are (no compression, or bit fields)
// each hold width times the bits of a pixel, at most 32 as stb reads them,
// after the file's 14-byte header and the info header.  Run-length codes
// can end the picture in two bytes, and stb refuses them anyway.
bool BmpCutShort(const Bytes& b)
{
    if (b.size < 2 || b.data[0] != 'B' || b.data[1] != 'M')
        return false;
    const std::uint32_t header = b.Le32(14);
    std::uint64_t width = 0, height = 0;
    unsigned bits = 0;
    if (header == 12) { // OS/2: 16-bit sizes, no compression field
        width = b.Le16(18);
        height = b.Le16(20);
        bits = b.Le16(24);
    } else if (header == 40 || header == 56 || header == 108 || header == 124) {
        const std::uint32_t compression = b.Le32(30);
        if (compression != 0 && compression != 3)
            return false;
        // A negative height is a picture stored top row first.
        width = std::uint64_t(std::abs(std::int64_t(std::int32_t(b.Le32(18)))));
        height = std::uint64_t(std::abs(std::int64_t(std::int32_t(b.Le32(22)))));
        bits = b.Le16(28);
    } else {
        return false; // stb refuses it
    }
    const std::uint64_t rowBytes = (width * std::min(bits, 32u) + 7) / 8;
    return !b.Holds(14 + std::uint64_t(header), rowBytes, height);
}

// A TGA as stb takes one: a colour map type of 0 or 1 and an image type it
// reads (no other format's signature passes this).  Its pixels follow the
// 18-byte header and the image ID, each in whole bytes; run-length packets
// give up to 128 pixels for a byte and one pixel.
bool TgaCutShort(const Bytes& b)
{
    const unsigned mapType = b.At(1), type = b.At(2), bits = b.At(16);
    const bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    if (b.size < 18 || mapType > 1 || !known || (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32))
        return false;
    const std::uint64_t pixels = std::uint64_t(b.Le16(12)) * b.Le16(14);
    const std::uint64_t pixelBytes = (bits + 7) / 8, fixed = 18 + std::uint64_t(b.At(0));
    if (type >= 9)
        return !b.Holds(fixed, 1 + pixelBytes, (pixels + 127) / 128);
    return !b.Holds(fixed, pixelBytes, pixels);
}

} // namespace

std::string StbHazard(const unsigned char* data, std::size_t size)
{
    const Bytes b{data, size};
    if (PngChunkOverruns(b))
        return "the file ends early: a PNG chunk runs past its end";
    if (JpegHuffmanOverruns(b))
        return "damaged JPEG: a Huffman table has more than 256 codes";
    return {};
}

bool PixelsCutShort(const unsigned char* data, std::size_t size)
{
    const Bytes b{data, size};
    return BmpCutShort(b) || TgaCutShort(b) || JpegCutShort(b);
}

bool PngDeclaredSize(const unsigned char* data, std::size_t size, std::uint64_t& w, std::uint64_t& h)
{
    // The header chunk comes first: its length, "IHDR", width, height.
    const Bytes b{data, size};
    if (!IsPng(b) || b.size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    w = b.Be32(16);
    h = b.Be32(20);
    return true;
}

} // namespace host
