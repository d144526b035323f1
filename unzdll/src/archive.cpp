#include "archive.h"

#include "archive_file.h"
#include "crc32.h"
#include "entry_names.h"
#include "size_bounds.h"
#include "zip_records.h"

#include <algorithm>
#include <cstring>

namespace unz {

namespace {

using ziprec::kCentralHeaderSize;
using ziprec::kLocalHeaderSize;
using ziprec::Le16;
using ziprec::Le32;
using ziprec::Le64;

// Local headers are read together while they lie this close.
constexpr uint64_t kHeaderWindow = 256 * 1024;
constexpr size_t kHeadersPerRead = 1024;

// Whether [offset, offset + length) lies inside [0, size), without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// Bytes read from the archive, addressed by their offsets in the file.
struct Window {
    uint64_t start = 0;
    std::vector<uint8_t> bytes;
    bool Has(uint64_t offset, uint64_t length) const
    {
        return offset >= start && Inside(offset - start, length, bytes.size());
    }
    const uint8_t* At(uint64_t offset) const { return bytes.data() + (offset - start); }
};

// Reads `length` bytes at `start`, which the caller has found inside the
// file.  A failed read is a fault of the directory as a whole, said in
// `error` (the directory's one message).
bool Load(const ArchiveFile& file, uint64_t start, uint64_t length, Window& w, std::string& error)
{
    w.start = start;
    w.bytes.resize(size_t(length));
    const Result read = file.ReadAt(start, w.bytes.data(), w.bytes.size());
    if (!read.Ok())
        error = Describe(read);
    return read.Ok();
}

struct ExtraInfo {
    bool unicodeValid = false;
    std::string unicodePath;
};

// Applies the extra fields this library understands.
void ParseExtra(const uint8_t* p, uint64_t length, Entry& e, ExtraInfo& info, bool needSize, bool needCompressed,
                bool needOffset)
{
    uint64_t pos = 0;
    while (pos + 4 <= length) {
        const uint16_t id = Le16(p + pos);
        const uint16_t size = Le16(p + pos + 2);
        const uint8_t* d = p + pos + 4;
        if (pos + 4 + size > length)
            break;
        if (id == ziprec::kZip64ExtraId) { // sizes and offset, in this order, when saturated
            uint64_t q = 0;
            if (needSize && q + 8 <= size)
                e.size = Le64(d + q), q += 8;
            if (needCompressed && q + 8 <= size)
                e.compressedSize = Le64(d + q), q += 8;
            if (needOffset && q + 8 <= size)
                e.localOffset = Le64(d + q), q += 8;
        } else if (id == 0x5455 && size >= 5 && (d[0] & 1)) { // extended timestamp
            e.hasUnixTime = true;
            e.unixTime = int32_t(Le32(d + 1));
        } else if (id == 0x7075 && size >= 5 && d[0] == 1) { // Unicode path
            const uint32_t crc = Le32(d + 1);
            const uint32_t actual = Crc32(0, reinterpret_cast<const uint8_t*>(e.rawName.data()), e.rawName.size());
            if (crc == actual) {
                info.unicodeValid = true;
                info.unicodePath.assign(reinterpret_cast<const char*>(d + 5), size - 5);
            }
        } else if (id == 0x9901 && size >= 7 && d[2] == 'A' && d[3] == 'E') { // WinZip AES
            e.aesVersion = Le16(d);
            e.aesStrength = d[4];
            e.aesMethod = Le16(d + 5);
        }
        pos += 4 + uint64_t(size);
    }
}

// The name in the local header `l` of `central`, decoded by the header's own
// UTF-8 flag and Unicode path extra (the host is the central header's).
// False when the read failed.
bool LocalName(const ArchiveFile& file, const Entry& central, const uint8_t* l, std::string& name, std::string& why)
{
    const ziprec::LocalHeader header = ziprec::ReadLocalHeader(l);
    Window w;
    if (!Load(file, central.localOffset + kLocalHeaderSize, uint64_t(header.nameLength) + header.extraLength, w, why))
        return false;
    Entry local;
    local.versionMadeBy = central.versionMadeBy;
    local.flags = header.flags;
    local.rawName.assign(reinterpret_cast<const char*>(w.bytes.data()), header.nameLength);
    ExtraInfo info;
    ParseExtra(w.bytes.data() + header.nameLength, header.extraLength, local, info, false, false, false);
    name = DecodeName(local, info.unicodePath, info.unicodeValid);
    return true;
}

// Where the end record can begin.
uint64_t LowestEnd(uint64_t fileSize)
{
    return fileSize > ziprec::kEndSearchSpan ? fileSize - ziprec::kEndSearchSpan : 0;
}

// Where the directory is, as the end records say.
struct EndRecord {
    uint64_t pos = 0;   // of the end record
    uint64_t count = 0; // entries
    uint64_t cdSize = 0;
    uint64_t cdOffset = 0; // as stored, before any prefix
    uint64_t cdEnd = 0;    // where the directory ends: the first end record
    uint32_t thisDisk = 0, cdDisk = 0;
};

// Each step below reads what lies inside the file as it was opened; a
// read that fails means it changed since.  A step returns false with its
// reason in `error` when the archive can't be read.

bool ReadEnd(const ArchiveFile& file, uint64_t fileSize, EndRecord& end, std::string& error)
{
    Window tail;
    if (!Load(file, LowestEnd(fileSize), fileSize - LowestEnd(fileSize), tail, error))
        return false;
    const std::optional<size_t> at = ziprec::FindEndRecord(tail.bytes.data(), tail.bytes.size());
    if (!at) {
        error = "no end-of-central-directory record: not a zip archive";
        return false;
    }
    end.pos = tail.start + *at;
    const ziprec::EndRecord r = ziprec::ReadEndRecord(tail.At(end.pos));
    end.count = r.entries;
    end.cdSize = r.directorySize;
    end.cdOffset = r.directoryOffset;
    end.cdEnd = end.pos;
    end.thisDisk = r.thisDisk;
    end.cdDisk = r.directoryDisk;
    return true;
}

// The zip64 end record at the first of its places (ziprec::Zip64EndPlaces)
// that holds one.  UINT64_MAX when there is none.
bool FindZip64End(const ArchiveFile& file, uint64_t fileSize, uint64_t locatorPos, uint64_t stored, Window& record,
                  uint64_t& z64, std::string& error)
{
    z64 = UINT64_MAX;
    for (const uint64_t place : ziprec::Zip64EndPlaces(stored, locatorPos, fileSize)) {
        if (!Load(file, place, ziprec::kZip64EndSize, record, error))
            return false;
        if (Le32(record.At(place)) == ziprec::kZip64EndSignature) {
            z64 = place;
            break;
        }
    }
    return true;
}

// Replaces the end record's figures with the zip64 end record's, when a
// locator sits right before the end record.
bool ReadZip64End(const ArchiveFile& file, uint64_t fileSize, EndRecord& end, std::string& error)
{
    if (end.pos < ziprec::kZip64LocatorSize)
        return true;
    const uint64_t locatorPos = end.pos - ziprec::kZip64LocatorSize;
    Window locator;
    if (!Load(file, locatorPos, ziprec::kZip64LocatorSize, locator, error))
        return false;
    if (Le32(locator.At(locatorPos)) != ziprec::kZip64LocatorSignature)
        return true;
    const uint64_t stored = ziprec::ReadZip64Locator(locator.At(locatorPos)).endOffset;
    Window record;
    uint64_t z64 = UINT64_MAX;
    if (!FindZip64End(file, fileSize, locatorPos, stored, record, z64, error))
        return false;
    if (z64 == UINT64_MAX) {
        error = "the zip64 end record is missing";
        return false;
    }
    const ziprec::Zip64End r = ziprec::ReadZip64End(record.At(z64));
    end.count = r.entries;
    end.cdSize = r.directorySize;
    end.cdOffset = r.directoryOffset;
    end.cdEnd = z64;
    // Disk numbers saturated in the end record are real here; some
    // writers saturate them even for one disk.
    if (end.thisDisk == ziprec::kSaturated16)
        end.thisDisk = r.thisDisk;
    if (end.cdDisk == ziprec::kSaturated16)
        end.cdDisk = r.directoryDisk;
    return true;
}

// Where the directory begins, and by how much every stored offset is off.
struct Placement {
    uint64_t cdStart = 0;
    uint64_t shift = 0;
};

// The directory ends where the end record begins; when the stored offset
// disagrees, the archive has bytes in front of it (a program stub) and
// every stored offset is off by as many.
bool PlaceDirectory(const EndRecord& end, Placement& at, std::string& error)
{
    if (end.thisDisk != 0 || end.cdDisk != 0) {
        error = "the archive spans several disks, which is not supported";
        return false;
    }
    if (end.cdSize > end.cdEnd) {
        error = "the central directory is larger than the archive";
        return false;
    }
    at.cdStart = end.cdEnd - end.cdSize;
    at.shift = at.cdStart >= end.cdOffset ? at.cdStart - end.cdOffset : 0;
    if (end.count > end.cdSize / kCentralHeaderSize + 1) {
        error = "the end record announces more entries than the directory can hold";
        return false;
    }
    return true;
}

// The entry of the central header `h`, whose name and extra follow it.
Entry CentralEntry(const uint8_t* h, uint64_t shift)
{
    const ziprec::CentralHeader c = ziprec::ReadCentralHeader(h);
    Entry e;
    e.versionMadeBy = c.versionMadeBy;
    e.flags = c.flags;
    e.method = c.method;
    e.dosTime = c.dosTime;
    e.dosDate = c.dosDate;
    e.crc = c.crc;
    e.compressedSize = c.compressedSize;
    e.size = c.size;
    e.externalAttributes = c.externalAttributes;
    e.localOffset = c.localOffset;
    e.rawName.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), c.nameLength);
    ExtraInfo info;
    ParseExtra(h + kCentralHeaderSize + c.nameLength, c.extraLength, e, info, c.size == ziprec::kSaturated32,
               c.compressedSize == ziprec::kSaturated32, c.localOffset == ziprec::kSaturated32);
    e.localOffset += shift;
    e.name = DecodeName(e, info.unicodePath, info.unicodeValid);
    if (e.method == 99)
        e.aes = true;
    const uint32_t unixMode = e.externalAttributes >> 16;
    // A Unix mode with its type bits decides the type, whatever the
    // MS-DOS attribute byte says (some writers fill it with ones).
    const bool unixType = e.Host() == 3 && (unixMode & 0170000);
    if (e.Host() == 3 && unixMode) {
        e.isSymlink = (unixMode & 0170000) == 0120000;
        e.isDirectory = (unixMode & 0170000) == 0040000;
        e.unixMode = unixMode & 0777; // set-id and sticky bits are dropped
    }
    if (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\'))
        e.isDirectory = true;
    if (!unixType && (e.externalAttributes & 0x10)) // the MS-DOS directory attribute
        e.isDirectory = true;
    return e;
}

// Reads every header the directory holds, also past the count of an end
// record that counts too few.
bool ReadCentral(const ArchiveFile& file, const EndRecord& end, const Placement& at, Directory& dir)
{
    Window cd; // the directory: [cdStart, cdEnd)
    if (!Load(file, at.cdStart, end.cdSize, cd, dir.error))
        return false;
    dir.counted = end.count;
    uint64_t pos = at.cdStart;
    for (uint64_t i = 0; i < end.count || (cd.Has(pos, 4) && Le32(cd.At(pos)) == ziprec::kCentralSignature); ++i) {
        if (!cd.Has(pos, kCentralHeaderSize) || Le32(cd.At(pos)) != ziprec::kCentralSignature) {
            dir.error = "the central directory is damaged (entry " + std::to_string(i + 1) + ")";
            return false;
        }
        const uint8_t* h = cd.At(pos);
        const uint64_t length = ziprec::ReadCentralHeader(h).Length();
        if (pos + length > end.cdEnd) {
            dir.error = "the central directory is cut short (entry " + std::to_string(i + 1) + ")";
            return false;
        }
        dir.entries.push_back(CentralEntry(h, at.shift));
        pos += length;
    }
    return true;
}

// Reads the local header of entry `i` and, when it lies close, the headers
// that follow it: one read for many small entries instead of one each.
bool LoadLocal(const ArchiveFile& file, uint64_t fileSize, const std::vector<Entry>& entries, size_t i, uint64_t length,
               Window& local, std::string& error)
{
    const Entry& e = entries[i];
    uint64_t span = length;
    for (size_t j = i + 1; j < entries.size() && j <= i + kHeadersPerRead; ++j) {
        const Entry& next = entries[j];
        const uint64_t end = next.localOffset + kLocalHeaderSize + next.rawName.size();
        if (next.localOffset < e.localOffset || end > fileSize || end - e.localOffset > kHeaderWindow)
            break;
        span = std::max(span, end - e.localOffset);
    }
    return Load(file, e.localOffset, span, local, error);
}

// Where each entry's bytes lie, by the local header at its offset, read
// with as many bytes after it as the entry's name has.  Gives each entry's
// local method in `localMethods`.
bool ReadLocalHeaders(const ArchiveFile& file, uint64_t fileSize, Directory& dir, std::vector<uint16_t>& localMethods)
{
    localMethods.assign(dir.entries.size(), 0);
    Window local;
    for (size_t i = 0; i < dir.entries.size(); ++i) {
        Entry& e = dir.entries[i];
        if (!Inside(e.localOffset, kLocalHeaderSize, fileSize)) {
            e.problem = "its local header is missing";
            continue;
        }
        const uint64_t length = std::min<uint64_t>(kLocalHeaderSize + e.rawName.size(), fileSize - e.localOffset);
        if (!local.Has(e.localOffset, length) && !LoadLocal(file, fileSize, dir.entries, i, length, local, dir.error))
            return false;
        const uint8_t* l = local.At(e.localOffset);
        if (Le32(l) != ziprec::kLocalSignature) {
            e.problem = "its local header is missing";
            continue;
        }
        const ziprec::LocalHeader header = ziprec::ReadLocalHeader(l);
        const uint16_t nameLen = header.nameLength, extraLen = header.extraLength;
        e.dataOffset = e.localOffset + kLocalHeaderSize + nameLen + extraLen;
        e.spanEnd = e.dataOffset + std::min<uint64_t>(e.compressedSize, fileSize);
        localMethods[i] = header.method;
        // A name running past the file's end shows later: the data do too.
        if (!Inside(e.localOffset + kLocalHeaderSize, uint64_t(nameLen) + extraLen, fileSize))
            continue;
        if (nameLen == e.rawName.size() && std::memcmp(l + kLocalHeaderSize, e.rawName.data(), nameLen) == 0)
            continue;
        // Stored in other bytes, the names may still agree once each
        // header's own flag and Unicode path extra are applied (an extra
        // whose CRC is not of its own header's name is dropped).
        std::string name;
        if (!LocalName(file, e, l, name, dir.error))
            return false;
        if (name != e.name)
            e.localName = name;
    }
    return true;
}

// Entries whose bytes overlap another entry's are refused, all of them: an
// archive that reuses data is built to fool or to flood.
void MarkOverlaps(std::vector<Entry>& entries)
{
    std::vector<Entry*> order;
    for (Entry& e : entries)
        if (e.problem.empty())
            order.push_back(&e);
    std::sort(order.begin(), order.end(),
              [](const Entry* a, const Entry* b) { return a->localOffset < b->localOffset; });
    uint64_t reach = 0;
    Entry* reacher = nullptr; // the earlier entry that reaches furthest
    for (Entry* e : order) {
        if (reacher && reach > e->localOffset) {
            for (Entry* both : {reacher, e}) {
                both->problem = "its data overlap another entry's";
                both->overlaps = true;
            }
        }
        if (e->spanEnd > reach) {
            reach = e->spanEnd;
            reacher = e;
        }
    }
}

// The local header must agree with the directory on the method, and the
// data lie inside the file, before the directory.
void CheckSpans(std::vector<Entry>& entries, const std::vector<uint16_t>& localMethods, uint64_t fileSize,
                uint64_t cdStart)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (!e.problem.empty())
            continue;
        if (localMethods[i] != e.method)
            e.problem = "its local header disagrees with the directory";
        else if (!Inside(e.dataOffset, e.compressedSize, fileSize) || e.dataOffset + e.compressedSize > cdStart)
            e.problem = "its data run past the end of the archive";
    }
}

// A size no method could make of the entry's stored bytes is a lie: the
// entry is damaged, and its size counts nowhere (free space, totals).
void CheckSizes(std::vector<Entry>& entries)
{
    for (Entry& e : entries)
        if (e.problem.empty() && !SizeBelievable(e))
            e.problem = "it claims " + std::to_string(e.size) + " bytes, more than its " +
                        std::to_string(e.compressedSize) + " stored bytes can hold";
}

// The entry the local header at `at` describes, when its sizes are known
// and its data lie inside the file.
std::optional<Entry> LocalEntry(const ArchiveFile& file, uint64_t at)
{
    const uint64_t fileSize = file.Size();
    Window w;
    std::string error;
    if (!Inside(at, kLocalHeaderSize, fileSize) || !Load(file, at, kLocalHeaderSize, w, error) ||
        Le32(w.At(at)) != ziprec::kLocalSignature)
        return std::nullopt;
    const ziprec::LocalHeader h = ziprec::ReadLocalHeader(w.At(at));
    if ((h.flags & 8) || !Inside(at + kLocalHeaderSize, uint64_t(h.nameLength) + h.extraLength, fileSize))
        return std::nullopt;
    Window named;
    if (!Load(file, at + kLocalHeaderSize, uint64_t(h.nameLength) + h.extraLength, named, error))
        return std::nullopt;
    Entry e;
    e.flags = h.flags;
    e.method = h.method;
    e.dosTime = h.dosTime;
    e.dosDate = h.dosDate;
    e.crc = h.crc;
    e.compressedSize = h.compressedSize;
    e.size = h.size;
    e.localOffset = at;
    e.rawName.assign(reinterpret_cast<const char*>(named.bytes.data()), h.nameLength);
    ExtraInfo info;
    ParseExtra(named.bytes.data() + h.nameLength, h.extraLength, e, info, h.size == ziprec::kSaturated32,
               h.compressedSize == ziprec::kSaturated32, false);
    e.name = DecodeName(e, info.unicodePath, info.unicodeValid);
    e.aes = e.method == 99;
    e.isDirectory = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    e.dataOffset = at + kLocalHeaderSize + h.nameLength + h.extraLength;
    e.spanEnd = e.dataOffset + e.compressedSize;
    if (!Inside(e.dataOffset, e.compressedSize, fileSize))
        return std::nullopt;
    return e;
}

} // namespace

Directory ReadLocalEntries(const ArchiveFile& file, uint64_t first)
{
    Directory dir;
    for (uint64_t at = first; std::optional<Entry> e = LocalEntry(file, at);) {
        at = e->spanEnd;
        dir.entries.push_back(std::move(*e));
    }
    dir.counted = dir.entries.size();
    dir.start = dir.entries.empty() ? first : dir.entries.back().spanEnd;
    CheckSizes(dir.entries);
    return dir;
}

Directory ReadDirectory(const ArchiveFile& file)
{
    Directory dir;
    const uint64_t fileSize = file.Size();
    EndRecord end;
    Placement at;
    std::vector<uint16_t> localMethods;
    if (!ReadEnd(file, fileSize, end, dir.error) || !ReadZip64End(file, fileSize, end, dir.error) ||
        !PlaceDirectory(end, at, dir.error) || !ReadCentral(file, end, at, dir) ||
        !ReadLocalHeaders(file, fileSize, dir, localMethods))
        return dir;
    dir.start = at.cdStart;
    MarkOverlaps(dir.entries);
    CheckSpans(dir.entries, localMethods, fileSize, at.cdStart);
    CheckSizes(dir.entries);
    return dir;
}

} // namespace unz
