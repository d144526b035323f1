#include "bzip2_blocks.h"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace unz {

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr uint64_t kMagicMask = (uint64_t(1) << 48) - 1;
constexpr int kMagicBits = 48;
constexpr int kCrcBits = 32;
constexpr size_t kHeaderSize = 4; // "BZh" and the level digit

// A magic found, at a bit.
struct Magic {
    uint64_t bit;
    bool end; // the end magic, else a block's
};

// The 16 bits of `magic` that fill the two bytes after the one it starts
// in, when it starts `shift` bits into that byte.
constexpr uint16_t Key(uint64_t magic, int shift)
{
    return uint16_t(magic >> (24 + shift));
}

// The keys of both magics at every shift, as a set of 16-bit values: one
// look per byte rules out nearly every place a magic could start.
class KeySet {
public:
    KeySet()
    {
        for (int shift = 0; shift < 8; ++shift)
            for (uint64_t magic : {kBlockMagic, kEndMagic})
                bits_[Key(magic, shift) >> 6] |= uint64_t(1) << (Key(magic, shift) & 63);
    }
    bool Has(uint16_t key) const { return (bits_[key >> 6] >> (key & 63)) & 1; }

private:
    std::array<uint64_t, 1024> bits_{};
};

// The 8 bytes from `i` as a big-endian word, zeros past the end.
uint64_t WordAt(const uint8_t* p, size_t n, size_t i)
{
    uint64_t w = 0;
    for (size_t k = 0; k < 8; ++k)
        w = (w << 8) | (i + k < n ? p[i + k] : 0);
    return w;
}

// Every place either magic starts, in order.
std::vector<Magic> FindMagics(const uint8_t* p, size_t n)
{
    static const KeySet keys;
    std::vector<Magic> found;
    constexpr size_t kMostBytes = 7; // a magic spans 6 bytes, or 7 off a boundary
    if (n < 6)
        return found;
    for (size_t i = 0; i + 6 <= n; ++i) {
        if (!keys.Has(uint16_t(p[i + 1] << 8 | p[i + 2])))
            continue;
        const uint64_t w = WordAt(p, n, i);
        for (int shift = 0; shift < 8; ++shift) {
            if (shift > 0 && i + kMostBytes > n)
                break;
            const uint64_t bits = (w >> (16 - shift)) & kMagicMask;
            if (bits == kBlockMagic || bits == kEndMagic)
                found.push_back({uint64_t(i) * 8 + uint64_t(shift), bits == kEndMagic});
        }
    }
    return found;
}

// `count` bits (at most 32) from bit `at`, which the caller knows are
// within the bytes.
uint32_t BitsAt(const uint8_t* p, uint64_t at, int count)
{
    uint64_t v = 0;
    const size_t first = size_t(at / 8);
    const size_t last = size_t((at + uint64_t(count) - 1) / 8);
    for (size_t k = first; k <= last; ++k)
        v = (v << 8) | p[k];
    const int below = int((last + 1) * 8 - (at + uint64_t(count)));
    return uint32_t((v >> below) & ((uint64_t(1) << count) - 1));
}

// Bits appended to a byte vector, the first in a byte's top bit.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint64_t v, int count) // count at most 32
    {
        acc_ = (acc_ << count) | (v & ((uint64_t(1) << count) - 1));
        held_ += count;
        while (held_ >= 8) {
            held_ -= 8;
            out_.push_back(uint8_t(acc_ >> held_));
        }
    }
    // Zeros up to a byte.
    void Pad()
    {
        if (held_ > 0)
            Put(0, 8 - held_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int held_ = 0;
};

} // namespace

Bzip2Layout FindBzip2Blocks(const uint8_t* p, size_t n, std::vector<Bzip2Block>& blocks)
{
    blocks.clear();
    const std::vector<Magic> magics = FindMagics(p, n);
    const uint64_t bits = uint64_t(n) * 8;
    size_t m = 0;  // the next magic to look at
    size_t at = 0; // the stream's first byte
    do {
        if (n - at < kHeaderSize || std::memcmp(p + at, "BZh", 3) != 0 || p[at + 3] < '1' || p[at + 3] > '9')
            return Bzip2Layout::Irregular;
        const char level = char(p[at + 3]);
        uint64_t bit = uint64_t(at + kHeaderSize) * 8;
        uint32_t combined = 0;
        for (;;) {
            // Magics inside the header, CRCs and padding just passed are
            // no block's.
            while (m < magics.size() && magics[m].bit < bit)
                ++m;
            if (m == magics.size() || magics[m].bit != bit || bit + kMagicBits + kCrcBits > bits)
                return Bzip2Layout::Irregular;
            const uint32_t crc = BitsAt(p, bit + kMagicBits, kCrcBits);
            if (magics[m].end) {
                if (crc != combined)
                    return Bzip2Layout::Irregular;
                at = size_t((bit + kMagicBits + kCrcBits + 7) / 8);
                break;
            }
            const uint64_t body = bit + kMagicBits + kCrcBits;
            while (m < magics.size() && magics[m].bit < body)
                ++m;
            if (m == magics.size())
                return Bzip2Layout::Irregular;
            blocks.push_back({bit, magics[m].bit, crc, level});
            combined = ((combined << 1) | (combined >> 31)) ^ crc;
            bit = magics[m].bit;
        }
    } while (at < n);
    return Bzip2Layout::Found;
}

void RewrapBzip2Block(const uint8_t* p, const Bzip2Block& b, std::vector<uint8_t>& stream)
{
    const uint64_t length = b.end - b.begin;
    const size_t whole = size_t(length / 8);
    const size_t first = size_t(b.begin / 8);
    const int shift = int(b.begin % 8);
    stream.resize(kHeaderSize + whole);
    std::memcpy(stream.data(), "BZh", 3);
    stream[3] = uint8_t(b.level);
    uint8_t* out = stream.data() + kHeaderSize;
    if (shift == 0) {
        std::memcpy(out, p + first, whole);
    } else {
        // Each byte's bits straddle two stored bytes, both within the
        // block: its last bit is before `end`.
        for (size_t k = 0; k < whole; ++k)
            out[k] = uint8_t(p[first + k] << shift | p[first + k + 1] >> (8 - shift));
    }
    BitWriter tail(stream);
    if (const int rest = int(length % 8))
        tail.Put(BitsAt(p, b.begin + uint64_t(whole) * 8, rest), rest);
    tail.Put(kEndMagic >> 24, 24);
    tail.Put(kEndMagic, 24);
    tail.Put(b.crc, kCrcBits);
    tail.Pad();
}

void* Bzip2Memory::Take(size_t n)
{
    for (Piece& piece : pieces_)
        if (!piece.taken && piece.size >= n) {
            piece.taken = true;
            return piece.bytes.get();
        }
    Piece piece;
    piece.bytes.reset(new (std::nothrow) uint8_t[n]);
    if (!piece.bytes)
        return nullptr;
    piece.size = n;
    piece.taken = true;
    pieces_.push_back(std::move(piece));
    return pieces_.back().bytes.get();
}

void Bzip2Memory::Give(void* p)
{
    for (Piece& piece : pieces_)
        if (piece.bytes.get() == p)
            piece.taken = false;
}

Bzip2BlockResult DecodeBzip2Block(const std::vector<uint8_t>& stream, size_t most, Bzip2Memory& memory,
                                  std::vector<uint8_t>& out, size_t& made)
{
    constexpr size_t kFirstRoom = 1u << 20; // a block of text makes about 900 kB
    made = 0;
    bz_stream s{};
    s.opaque = &memory;
    s.bzalloc = [](void* m, int n, int size) { return static_cast<Bzip2Memory*>(m)->Take(size_t(n) * size_t(size)); };
    s.bzfree = [](void* m, void* p) { static_cast<Bzip2Memory*>(m)->Give(p); };
    switch (BZ2_bzDecompressInit(&s, 0, 0)) {
    case BZ_OK: break;
    case BZ_MEM_ERROR: return Bzip2BlockResult::NoMemory;
    default: return Bzip2BlockResult::Damaged;
    }
    // One byte of room beyond `most` shows a block that makes more.
    const size_t room = most + 1;
    if (out.size() < std::min(room, kFirstRoom))
        out.resize(std::min(room, kFirstRoom));
    s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(stream.data())); // only read
    s.avail_in = unsigned(stream.size());
    Bzip2BlockResult result = Bzip2BlockResult::Damaged;
    for (;;) {
        s.next_out = reinterpret_cast<char*>(out.data() + made);
        s.avail_out = unsigned(std::min<size_t>(out.size(), room) - made);
        const int r = BZ2_bzDecompress(&s);
        made = size_t(reinterpret_cast<uint8_t*>(s.next_out) - out.data());
        if (made > most)
            break;
        if (r == BZ_STREAM_END) {
            // The block ended where the next magic was found.
            if (s.avail_in == 0)
                result = Bzip2BlockResult::Decoded;
            break;
        }
        if (r == BZ_MEM_ERROR) {
            result = Bzip2BlockResult::NoMemory;
            break;
        }
        if (r != BZ_OK || s.avail_out > 0) // an error, or the bits ran out
            break;
        if (out.size() < room)
            out.resize(std::min(room, out.size() * 2));
    }
    BZ2_bzDecompressEnd(&s);
    return result;
}

} // namespace unz
