// The blocks of bzip2 stored bytes, each decoded alone: a stream is "BZh"
// and a level digit, then blocks, each behind the 48-bit magic
// 0x314159265359 and its CRC, then the 48-bit end magic 0x177245385090,
// the stream's CRC and padding to a byte; streams may follow one another
// (pbzip2 writes them).  The magics are not byte-aligned, and may appear
// inside compressed bits too: a block cut at a false one fails to decode
// or fails its CRC, so a layout found here is a guess that decoding
// proves, block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace unz {

struct Bzip2Block {
    uint64_t begin = 0; // the bit its magic starts at
    uint64_t end = 0;   // the bit the next magic starts at
    uint32_t crc = 0;   // the CRC after its magic
    char level = '9';   // its stream's level digit
};

enum class Bzip2Layout {
    Found,     // every stored bit is in a stream, every stream CRC agrees
    Irregular, // anything else: left to the serial decoder
};

// The blocks of the `n` stored bytes at `p`, in order.
Bzip2Layout FindBzip2Blocks(const uint8_t* p, size_t n, std::vector<Bzip2Block>& blocks);

// Block `b` of `p` as a stream of its own: its level's header, its bits
// moved to a byte boundary, the end magic and a stream CRC equal to the
// block's, so that libbz2 checks the block against its CRC.
void RewrapBzip2Block(const uint8_t* p, const Bzip2Block& b, std::vector<uint8_t>& stream);

// The memory libbz2 asks for a block (its state, and 4 bytes for each
// byte of the block), kept for the next block: fresh memory is dear to
// touch, and a block asks for megabytes.
class Bzip2Memory {
public:
    void* Take(size_t n);
    void Give(void* p);

private:
    struct Piece {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size = 0;
        bool taken = false;
    };
    std::vector<Piece> pieces_;
};

enum class Bzip2BlockResult {
    Decoded, // ended where the block ended, its CRC agreeing
    Damaged, // anything else, more than `most` bytes too
    NoMemory,
};

// Decodes a one-block `stream` into `out`, `made` bytes of it, at most
// `most`.  `out` only grows: kept from block to block, its pages are
// touched once.
Bzip2BlockResult DecodeBzip2Block(const std::vector<uint8_t>& stream, size_t most, Bzip2Memory& memory,
                                  std::vector<uint8_t>& out, size_t& made);

} // namespace unz
