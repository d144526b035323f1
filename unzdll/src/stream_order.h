// What a reader that takes an archive as a stream sees, against what its
// central directory says: the local headers one after another, each
// entry's data and data descriptor, then the directory.  An archive whose
// two views differ shows one thing to streaming tools and another to the
// rest, the classic way to smuggle a file past a check.
#pragma once

#include "archive.h"

#include <cstddef>
#include <cstdint>

namespace unz {

class ArchiveFile;

struct StreamAgreement {
    size_t disagreeing = 0;  // entries given a problem below
    bool strayBytes = false; // bytes no entry of the directory accounts for
    uint64_t strayAt = 0;    // where the first of them begin
};

// Walks `dir`'s entries in the order of their local headers, from the
// first one (within UNZ_STREAM_MOST_PREFIX bytes of the start) to the
// directory.  Each entry must begin where the one before ended (its data
// descriptor included), and its local header (or, with flag bit 3, its
// data descriptor, signature optional, sizes of 8 bytes when the local
// header has a zip64 extra) must give the directory's name, CRC and sizes.
// An entry that disagrees gets a problem saying how.  Entries that already
// have one are left as they are.
StreamAgreement CheckStreamOrder(const ArchiveFile& file, Directory& dir);

} // namespace unz
