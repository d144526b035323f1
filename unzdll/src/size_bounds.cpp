#include "size_bounds.h"

#include "archive.h"
#include "winzip_aes.h"

namespace unz {

namespace {

uint64_t Times(uint64_t packed, uint64_t ratio)
{
    return packed > UINT64_MAX / ratio ? UINT64_MAX : packed * ratio;
}

} // namespace

uint64_t MostOutput(uint16_t method, uint64_t packed)
{
    switch (method) {
    case 0:
        return packed; // stored: a copy
    // Deflate: at best a 258-byte match in 2 bits (a 1-bit length code
    // with no extra bits, a 1-bit distance code), 1032 bytes a byte.
    case 8: return SaturatingAdd(Times(packed, 1032), 1031);
    // Deflate64: at best a 65,538-byte match in 18 bits (a 1-bit length
    // code with 16 extra bits, a 1-bit distance code), 29,128 bytes a byte.
    case 9: return SaturatingAdd(Times(packed, 29128), 29127);
    // bzip2: a block unpacks to at most 900,000 run-length bytes, each 5
    // of them (4 alike and a count) at most 255 bytes, so 45.9 MB; a block
    // takes at least 20 bytes (48-bit magic, 32-bit CRC, origin, symbol
    // map, tables), taken here as 16 to be generous, plus one block.
    case 12: return Times(packed / 16 + 1, 45900000);
    // LZMA, and xz's LZMA2, whose chunks are LZMA or copies: the range
    // coder's probabilities stop at 2017/2048, so a decision costs at
    // least -log2(2017/2048) = 0.022 bit, and the longest match (273
    // bytes) takes at least 14 decisions (match, rep, rep0, rep0-long,
    // two length choices, 8 length bits): 0.31 bit, 7,091 bytes a byte.
    // The 5 bytes that start the coder cover its 32 bits of state.
    // Taken as 8,192 to be generous.
    case 14:
    case 95: return Times(packed, 8192);
    // zstd: a block makes at most 128 KiB, and takes at least 4 bytes (a
    // 3-byte header and one byte repeated).
    case 93: return Times(packed, 32768);
    default: return kNoBound;
    }
}

uint64_t DataBytes(const Entry& e)
{
    uint64_t header = 0;
    if (e.aes)
        header = WinZipAes::SaltSize(e.aesStrength) + WinZipAes::kVerifierSize + WinZipAes::kCodeSize;
    else if (e.Encrypted())
        header = 12;
    return e.compressedSize > header ? e.compressedSize - header : 0;
}

bool SizeBelievable(const Entry& e)
{
    return e.size <= MostOutput(e.aes ? e.aesMethod : e.method, DataBytes(e));
}

} // namespace unz
