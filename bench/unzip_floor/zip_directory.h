// The entries of a zip archive held whole in memory, read from its central
// directory (zip64 included): just what the floor needs to decode them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace unzfloor {

struct ZipEntry {
    std::string name;    // as stored; a folder's ends in '/'
    uint16_t flags = 0;  // general-purpose bits (bit 0: encrypted)
    uint16_t method = 0; // 0 stored, 8 deflate, 12 bzip2, 14 LZMA, ...
    uint32_t crc32 = 0;
    uint64_t packedSize = 0;
    uint64_t size = 0;
    const uint8_t* packed = nullptr; // the packed bytes, inside the archive's buffer

    bool IsFolder() const { return !name.empty() && name.back() == '/'; }
};

enum class DirectoryStatus {
    Read,
    NoEndRecord, // not a zip archive, or cut before its end
    CutShort,    // a record or an entry's bytes run past the archive's end
    UnsafeName,  // absolute, or with a ".." part: would leave the folder
};

struct ZipDirectory {
    DirectoryStatus status = DirectoryStatus::Read;
    std::vector<ZipEntry> entries; // in the central directory's order
};

ZipDirectory ReadZipDirectory(const uint8_t* archive, size_t size);

} // namespace unzfloor
