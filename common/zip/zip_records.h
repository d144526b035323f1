// The zip records that the unzip library and korrin's zip component both
// take apart: their signatures, fixed sizes and fields, and where the end
// records are found.  Each reader keeps its own steps; what a record holds
// and which one counts is said here once.  Fields are little-endian, read
// from (and written to) bytes the caller has checked to be there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ziprec {

inline uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t Le64(const uint8_t* p)
{
    return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32;
}

inline void PutLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v)
{
    PutLe16(p, uint16_t(v));
    PutLe16(p + 2, uint16_t(v >> 16));
}

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

// Fixed sizes of the records, before any name, extra field, comment or
// (the zip64 end record's) extensible data.
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxComment = 0xFFFF;
// The end record begins in the file's last kEndSearchSpan bytes.
constexpr size_t kEndSearchSpan = kEndRecordSize + kMaxComment;

// A field at its largest value has its real value in a zip64 record: a
// size or offset in the entry's zip64 extra field, a count or disk number
// in the zip64 end record.
constexpr uint16_t kSaturated16 = 0xFFFF;
constexpr uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;

struct LocalHeader {
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0, dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0, size = 0;
    uint16_t nameLength = 0, extraLength = 0;
};

inline LocalHeader ReadLocalHeader(const uint8_t* p)
{
    LocalHeader h;
    h.versionNeeded = Le16(p + 4);
    h.flags = Le16(p + 6);
    h.method = Le16(p + 8);
    h.dosTime = Le16(p + 10);
    h.dosDate = Le16(p + 12);
    h.crc = Le32(p + 14);
    h.compressedSize = Le32(p + 18);
    h.size = Le32(p + 22);
    h.nameLength = Le16(p + 26);
    h.extraLength = Le16(p + 28);
    return h;
}

struct CentralHeader {
    uint16_t versionMadeBy = 0; // low byte the version, high byte the host
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0, dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0, size = 0;
    uint16_t nameLength = 0, extraLength = 0, commentLength = 0;
    uint16_t startDisk = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localOffset = 0;

    // The whole header: the fixed part, the name, the extra field and the
    // comment.
    uint64_t Length() const { return kCentralHeaderSize + uint64_t(nameLength) + extraLength + commentLength; }
};

inline CentralHeader ReadCentralHeader(const uint8_t* p)
{
    CentralHeader h;
    h.versionMadeBy = Le16(p + 4);
    h.versionNeeded = Le16(p + 6);
    h.flags = Le16(p + 8);
    h.method = Le16(p + 10);
    h.dosTime = Le16(p + 12);
    h.dosDate = Le16(p + 14);
    h.crc = Le32(p + 16);
    h.compressedSize = Le32(p + 20);
    h.size = Le32(p + 24);
    h.nameLength = Le16(p + 28);
    h.extraLength = Le16(p + 30);
    h.commentLength = Le16(p + 32);
    h.startDisk = Le16(p + 34);
    h.internalAttributes = Le16(p + 36);
    h.externalAttributes = Le32(p + 38);
    h.localOffset = Le32(p + 42);
    return h;
}

struct EndRecord {
    uint16_t thisDisk = 0;
    uint16_t directoryDisk = 0; // where the central directory starts
    uint16_t entriesOnDisk = 0;
    uint16_t entries = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
    uint16_t commentLength = 0;
};

inline EndRecord ReadEndRecord(const uint8_t* p)
{
    EndRecord r;
    r.thisDisk = Le16(p + 4);
    r.directoryDisk = Le16(p + 6);
    r.entriesOnDisk = Le16(p + 8);
    r.entries = Le16(p + 10);
    r.directorySize = Le32(p + 12);
    r.directoryOffset = Le32(p + 16);
    r.commentLength = Le16(p + 20);
    return r;
}

// The record with its signature, kEndRecordSize bytes.
inline void WriteEndRecord(const EndRecord& r, uint8_t* p)
{
    PutLe32(p, kEndSignature);
    PutLe16(p + 4, r.thisDisk);
    PutLe16(p + 6, r.directoryDisk);
    PutLe16(p + 8, r.entriesOnDisk);
    PutLe16(p + 10, r.entries);
    PutLe32(p + 12, r.directorySize);
    PutLe32(p + 16, r.directoryOffset);
    PutLe16(p + 20, r.commentLength);
}

struct Zip64Locator {
    uint32_t endDisk = 0;
    uint64_t endOffset = 0; // of the zip64 end record, as stored
    uint32_t disks = 0;
};

inline Zip64Locator ReadZip64Locator(const uint8_t* p)
{
    Zip64Locator l;
    l.endDisk = Le32(p + 4);
    l.endOffset = Le64(p + 8);
    l.disks = Le32(p + 16);
    return l;
}

struct Zip64End {
    uint64_t recordSize = 0; // what follows this field: 44 and any extensible data
    uint16_t versionMadeBy = 0, versionNeeded = 0;
    uint32_t thisDisk = 0;
    uint32_t directoryDisk = 0;
    uint64_t entriesOnDisk = 0;
    uint64_t entries = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
};

inline Zip64End ReadZip64End(const uint8_t* p)
{
    Zip64End r;
    r.recordSize = Le64(p + 4);
    r.versionMadeBy = Le16(p + 12);
    r.versionNeeded = Le16(p + 14);
    r.thisDisk = Le32(p + 16);
    r.directoryDisk = Le32(p + 20);
    r.entriesOnDisk = Le64(p + 24);
    r.entries = Le64(p + 32);
    r.directorySize = Le64(p + 40);
    r.directoryOffset = Le64(p + 48);
    return r;
}

// The end record's offset in `tail`, the file's last `size` bytes (all of
// them up to kEndSearchSpan): the record whose comment ends the file, else
// the last one (a comment may hold the bytes of a record, and bytes may
// follow the archive).  None when no record is there.
inline std::optional<size_t> FindEndRecord(const uint8_t* tail, size_t size)
{
    std::optional<size_t> last;
    if (size < kEndRecordSize)
        return last;
    for (size_t at = size - kEndRecordSize + 1; at-- > 0;) {
        const uint8_t* p = tail + at;
        if (Le32(p) != kEndSignature)
            continue;
        if (at + kEndRecordSize + Le16(p + 20) == size)
            return at;
        if (!last)
            last = at;
    }
    return last;
}

// Where the zip64 end record may begin, in the order to look: the offset
// its locator stores, then right before the locator (the record without
// extensible data), where it lies when bytes in front of the archive are
// not counted in the stored offset.  Only places where the record's fixed
// part fits in the file are given, each once.
class Zip64EndPlaces {
public:
    Zip64EndPlaces(uint64_t storedOffset, uint64_t locatorPos, uint64_t fileSize)
    {
        if (storedOffset <= fileSize && kZip64EndSize <= fileSize - storedOffset)
            places_[count_++] = storedOffset;
        if (locatorPos >= kZip64EndSize && (count_ == 0 || places_[0] != locatorPos - kZip64EndSize))
            places_[count_++] = locatorPos - kZip64EndSize;
    }
    const uint64_t* begin() const { return places_; }
    const uint64_t* end() const { return places_ + count_; }

private:
    uint64_t places_[2] = {};
    size_t count_ = 0;
};

} // namespace ziprec
