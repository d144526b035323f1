// Decoding one entry's packed bytes into memory made ready for it: stored
// entries are copied, deflate goes through libdeflate's whole-buffer
// decoder, bzip2, LZMA and xz through their own libraries' one-shot calls (one
// thread: an xz stream's blocks one after another).
#pragma once

#include "zip_directory.h"

#include <cstdint>
#include <memory>

struct libdeflate_decompressor;

namespace unzfloor {

enum class DecodeStatus {
    Decoded,
    Unsupported, // a method (or encryption) none of the decoders here reads
    Corrupt,     // the bytes don't decode to exactly the entry's size
};

class EntryDecoder {
public:
    EntryDecoder();
    // `out` holds exactly entry.size bytes.
    DecodeStatus Decode(const ZipEntry& entry, uint8_t* out);
    // Whether Decode can read the entry, asked before any timing.
    static bool Reads(const ZipEntry& entry);

private:
    struct FreeDeflate {
        void operator()(libdeflate_decompressor* d) const;
    };
    std::unique_ptr<libdeflate_decompressor, FreeDeflate> deflate_;
};

} // namespace unzfloor
