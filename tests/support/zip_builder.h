// Builds zip archives byte by byte for tests: every field can be set,
// including the wrong ones a hostile archive carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testzip {

struct Entry {
    std::string name;
    std::string data;     // the file's content
    uint16_t method = 0;  // 0 stored, 8 deflate (compressed here)
    uint16_t flags = 0;   // general purpose bits (bit 3: data descriptor)
    uint8_t version = 20; // version made by, low byte
    uint8_t host = 3;     // version made by, high byte (host system)
    uint32_t externalAttributes = 0100644u << 16;
    uint16_t dosTime = 0x6000; // 12:00:00
    uint16_t dosDate = 0x5A21; // 2025-01-01
    std::string extra;         // central and local extra field
    std::string comment;
    // Overrides (applied when set): what the headers claim.
    int64_t claimCrc = -1, claimCompressed = -1, claimSize = -1;
    std::string rawCompressed; // used as the stored bytes when not empty
    bool writeLocal = true;    // false: central entry only
    std::string localName;     // the local header's name and extra field,
    std::string localExtra;    // when they differ from the central ones
};

struct Archive {
    std::vector<Entry> entries;
    std::string comment;
    std::string prefix;             // bytes in front (a program stub)
    int64_t claimTotalEntries = -1; // override of the end record's counts
    int64_t claimCommentLength = -1;
    uint16_t thisDisk = 0, cdStartDisk = 0;
    bool zip64 = false;                 // write a zip64 end record and locator
    std::string zip64Extensible;        // the zip64 end record's extensible data
    bool storeOffsetWithPrefix = false; // offsets count the prefix
};

std::string Build(const Archive& a);
// An entry of `name` holding `data`, every other field as it comes.
Entry File(const std::string& name, const std::string& data);
uint32_t Crc32(const std::string& data);
std::string Deflate(const std::string& data, int level = 6);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

} // namespace testzip
