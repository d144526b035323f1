#include "stb_guard.h"

#include <cstdint>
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

// Every marker stb could act on before the image ends: segment lengths
// followed, and the bytes between segments (entropy-coded data or junk)
// scanned one at a time, as stb does when it looks for the next marker.
bool JpegHuffmanOverruns(const Bytes& b)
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
        const unsigned length = b.Be16(pos);
        if (marker == 0xC4 && HuffmanTableOverruns(b, pos + 2, long(length) - 2))
            return true;
        pos += length;
    }
    return false;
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
