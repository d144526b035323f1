// An archive's central directory, checked against the file: every offset
// and length below lies inside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unz {

class ArchiveFile;

struct Entry {
    std::string rawName; // as stored
    std::string name;    // decoded to UTF-8, '/' separators
    uint16_t versionMadeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0, dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0; // of the local header, corrected for a prefix
    uint32_t externalAttributes = 0;
    bool hasUnixTime = false;
    int64_t unixTime = 0; // modification time from the extended timestamp
    bool isDirectory = false;
    bool isSymlink = false;
    uint32_t unixMode = 0;   // permission bits (0 when the archive has none)
    bool aes = false;        // WinZip AES (method 99)
    uint16_t aesVersion = 0; // from the 0x9901 extra: 1 (AE-1) or 2 (AE-2, no CRC)
    uint8_t aesStrength = 0; // 1, 2, 3: 128-, 192-, 256-bit keys
    uint16_t aesMethod = 0;  // the compression method under the encryption
    // Filled from the local header (ReadLocalHeaders):
    uint64_t dataOffset = 0; // where the stored data begin
    uint64_t spanEnd = 0;    // end of the entry's bytes (descriptor included)
    std::string problem;     // why the entry can't be extracted, if so
    // The local header's name where it is not the entry's: the entry is
    // still extracted, under `name`, the central directory's.
    std::optional<std::string> localName;
    bool overlaps = false; // ... because its bytes overlap another entry's

    uint8_t Host() const { return uint8_t(versionMadeBy >> 8); }
    bool Encrypted() const { return flags & 1; }
};

struct Directory {
    std::vector<Entry> entries;
    uint64_t counted = 0; // entries the end record counts; fewer than
                          // `entries` when it disagrees with the directory
    uint64_t start = 0;   // where the central directory begins in the file
    std::string error;    // set when the archive can't be read at all
};

// Reads the end record (zip64 too) and the central directory, then checks
// every entry's local header.  Entries whose bytes overlap another's, fall
// outside the file, disagree with their local header on the method or
// claim a size their stored bytes can't make (size_bounds.h) get a
// problem; a local name of their own (once each header's own UTF-8 flag and
// Unicode path extra are applied) is only noted, in `localName`.  A
// failed read (the file changed under us) is an error of the whole.
Directory ReadDirectory(const ArchiveFile& file);

// For a stream cut short, which has no directory: the entries its local
// headers describe, one after another from `first`, as long as each one
// gives its sizes (no data descriptor) and its data came whole.  The
// headers carry no Unix mode: every entry is a plain file or folder.
Directory ReadLocalEntries(const ArchiveFile& file, uint64_t first);

} // namespace unz
