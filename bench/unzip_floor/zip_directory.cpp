/*
 * Turns a zip archive in memory into a list of entries that point at their packed bytes. It
 * searches backwards for the end record, takes the directory's place from it or from the zip64 end
 * record, then walks the central records, each giving the offset of the next. Each entry's local
 * header is visited too, to find where its data begins. The first bad record or refused name ends
 * the walk with a status, leaving the earlier entries in the result. The packed bytes aren't
 * copied, so the archive's buffer must outlive the entries.
 */
#include "zip_directory.h"

#include <algorithm>
#include <optional>

namespace unzfloor {
namespace {

// Record signatures and the fixed sizes of the records (APPNOTE 4.3).
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kMaxCommentSize = 0xFFFF;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kIn64 = 0xFFFFFFFF; // a 32-bit field whose value is in the zip64 extra

// The archive's bytes with bounds: every read past the end yields nothing.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Compares `count` with what is left instead of adding it to `offset`, as that sum could wrap:
    // with size 100 and offset 90, a count above 10 is refused however large.
    bool Has(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    // This and the readers below check nothing themselves; the caller must know the range to be
    // inside, from Has or from an earlier size check.
    const uint8_t* At(uint64_t offset) const { return data_ + offset; }
    uint16_t U16(uint64_t offset) const { return uint16_t(data_[offset] | data_[offset + 1] << 8); }
    uint32_t U32(uint64_t offset) const { return U16(offset) | uint32_t(U16(offset + 2)) << 16; }
    uint64_t U64(uint64_t offset) const { return U32(offset) | uint64_t(U32(offset + 4)) << 32; }
    size_t Size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// Where the central directory lies and how many entries it holds.
struct DirectoryPlace {
    uint64_t offset = 0;
    uint64_t entries = 0;
};

std::optional<size_t> FindEndRecord(const Bytes& bytes)
{
    if (bytes.Size() < kEndSize)
        return std::nullopt;
    // The search covers the longest comment but stops at the archive's start: 1000 bytes give 978
    // - 978 = 0, 100000 bytes give 99978 - 65535 = 34443.
    size_t lowest = bytes.Size() - kEndSize - std::min(bytes.Size() - kEndSize, kMaxCommentSize);
    // Tests before it decrements, so the body sees size - 22 first and `lowest` last, even when
    // that is 0. The match nearest the end wins.
    for (size_t at = bytes.Size() - kEndSize + 1; at-- > lowest;) {
        if (bytes.U32(at) == kEndSignature)
            return at;
    }
    return std::nullopt;
}

// The zip64 end record's place, when a locator stands just before the end record.
std::optional<DirectoryPlace> Zip64Place(const Bytes& bytes, size_t endRecord)
{
    if (endRecord < kZip64LocatorSize)
        return std::nullopt;
    size_t locator = endRecord - kZip64LocatorSize;
    // The locator's 20 bytes end where the found end record starts, so they are inside the
    // archive. The offset it holds is unchecked input and has to pass Has.
    if (bytes.U32(locator) != kZip64LocatorSignature)
        return std::nullopt;
    uint64_t record = bytes.U64(locator + 8);
    if (!bytes.Has(record, kZip64EndSize) || bytes.U32(record) != kZip64EndSignature)
        return std::nullopt;
    return DirectoryPlace{bytes.U64(record + 48), bytes.U64(record + 32)};
}

std::optional<DirectoryPlace> FindDirectory(const Bytes& bytes)
{
    std::optional<size_t> end = FindEndRecord(bytes);
    if (!end)
        return std::nullopt;
    if (std::optional<DirectoryPlace> zip64 = Zip64Place(bytes, *end))
        return zip64;
    return DirectoryPlace{bytes.U32(*end + 16), bytes.U16(*end + 10)};
}

// The sizes and offset whose 32-bit fields say "in the zip64 extra", taken from it.
struct Wide {
    uint64_t size, packedSize, localOffset;
};

Wide ReadZip64Extra(const Bytes& bytes, uint64_t extra, uint16_t extraSize, Wide wide)
{
    for (uint64_t at = extra; at + 4 <= extra + extraSize;) {
        uint16_t id = bytes.U16(at), size = bytes.U16(at + 2);
        uint64_t field = at + 4, fieldEnd = field + size;
        if (fieldEnd > extra + extraSize)
            break;
        if (id == kZip64ExtraId) {
            // The extra holds just the values whose 32-bit field is full, in this order, so
            // `field` moves on only when one is taken. If size and localOffset are full but
            // packedSize isn't, they come from the first and second 8 bytes. A value the extra has
            // no room for stays 0xFFFFFFFF.
            for (uint64_t* value : {&wide.size, &wide.packedSize, &wide.localOffset}) {
                if (*value == kIn64 && field + 8 <= fieldEnd) {
                    *value = bytes.U64(field);
                    field += 8;
                }
            }
            break;
        }
        at = fieldEnd;
    }
    return wide;
}

// Both slashes separate parts, and only a whole part equal to ".." counts: "a/../b" and "a\..\b"
// are refused, "a..b" is not. An empty name is refused too.
bool IsUnsafe(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return true;
    size_t start = 0;
    while (start <= name.size()) {
        // With no slash left, the part runs to the name's end; `start` then passes the size and
        // ends the loop.
        size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Reads the central record at `at` into `entry`; the offset of the next
// record, or nothing when the record or the entry's bytes are cut off.
std::optional<uint64_t> ReadEntry(const Bytes& bytes, uint64_t at, ZipEntry& entry)
{
    if (!bytes.Has(at, kCentralSize) || bytes.U32(at) != kCentralSignature)
        return std::nullopt;
    uint16_t nameSize = bytes.U16(at + 28), extraSize = bytes.U16(at + 30), commentSize = bytes.U16(at + 32);
    uint64_t name = at + kCentralSize, extra = name + nameSize;
    if (!bytes.Has(name, uint64_t(nameSize) + extraSize + commentSize))
        return std::nullopt;
    entry.flags = bytes.U16(at + 8);
    entry.method = bytes.U16(at + 10);
    entry.crc32 = bytes.U32(at + 16);
    entry.name.assign(reinterpret_cast<const char*>(bytes.At(name)), nameSize);
    // Size is at 24 and packed size at 20, but Wide has size first, as the zip64 extra does.
    Wide wide = ReadZip64Extra(bytes, extra, extraSize, {bytes.U32(at + 24), bytes.U32(at + 20), bytes.U32(at + 42)});
    entry.size = wide.size;
    entry.packedSize = wide.packedSize;
    uint64_t local = wide.localOffset;
    if (!bytes.Has(local, kLocalSize) || bytes.U32(local) != kLocalSignature)
        return std::nullopt;
    // Uses the local header's own name and extra lengths, since its extra field may differ from
    // the central one. A header at 0 with a 5-byte name and no extra puts the data at 35.
    uint64_t data = local + kLocalSize + bytes.U16(local + 26) + bytes.U16(local + 28);
    if (!bytes.Has(data, entry.packedSize))
        return std::nullopt;
    entry.packed = bytes.At(data);
    return extra + extraSize + commentSize;
}

} // namespace

ZipDirectory ReadZipDirectory(const uint8_t* archive, size_t size)
{
    Bytes bytes(archive, size);
    ZipDirectory directory;
    std::optional<DirectoryPlace> place = FindDirectory(bytes);
    if (!place) {
        directory.status = DirectoryStatus::NoEndRecord;
        return directory;
    }
    uint64_t at = place->offset;
    // The count can't exceed what the archive could hold; it bounds the reserve.
    directory.entries.reserve(std::min<uint64_t>(place->entries, size / kCentralSize));
    // The stored count ends the loop. If it is too high, ReadEntry meets the archive's end or
    // another signature, and the status becomes CutShort; a count of 0 gives an empty list that
    // counts as read.
    for (uint64_t i = 0; i < place->entries; ++i) {
        ZipEntry entry;
        std::optional<uint64_t> next = ReadEntry(bytes, at, entry);
        if (!next) {
            directory.status = DirectoryStatus::CutShort;
            return directory;
        }
        if (IsUnsafe(entry.name)) {
            directory.status = DirectoryStatus::UnsafeName;
            return directory;
        }
        directory.entries.push_back(std::move(entry));
        at = *next;
    }
    return directory;
}

} // namespace unzfloor
