#include "archive.h"

#include "archive_file.h"
#include "entry_names.h"
#include "le.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace unz {

namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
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

// Reads `length` bytes at `start`, which the caller has found inside the file.
bool Load(const ArchiveFile& file, uint64_t start, uint64_t length, Window& w, std::string& why)
{
    w.start = start;
    w.bytes.resize(size_t(length));
    return file.ReadAt(start, w.bytes.data(), w.bytes.size(), why);
}

struct ExtraInfo {
    bool unicodeValid = false;
    std::string unicodePath;
};

// Applies the extra fields this library understands.
void ParseExtra(const uint8_t* p, uint64_t length, Entry& e, ExtraInfo& info, bool needSize,
                bool needCompressed, bool needOffset)
{
    uint64_t pos = 0;
    while (pos + 4 <= length) {
        const uint16_t id = Le16(p + pos);
        const uint16_t size = Le16(p + pos + 2);
        const uint8_t* d = p + pos + 4;
        if (pos + 4 + size > length)
            break;
        if (id == 0x0001) { // zip64 sizes and offset, in this order, when saturated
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
            const uint32_t actual = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.rawName.data()),
                                                   uInt(e.rawName.size())));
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
bool LocalName(const ArchiveFile& file, const Entry& central, const uint8_t* l, std::string& name,
               std::string& why)
{
    const uint16_t nameLen = Le16(l + 26), extraLen = Le16(l + 28);
    Window w;
    if (!Load(file, central.localOffset + 30, uint64_t(nameLen) + extraLen, w, why))
        return false;
    Entry local;
    local.versionMadeBy = central.versionMadeBy;
    local.flags = Le16(l + 6);
    local.rawName.assign(reinterpret_cast<const char*>(w.bytes.data()), nameLen);
    ExtraInfo info;
    ParseExtra(w.bytes.data() + nameLen, extraLen, local, info, false, false, false);
    name = DecodeName(local, info.unicodePath, info.unicodeValid);
    return true;
}

// Where the end record can begin: it is 22 bytes and its comment at most
// 65535 more.
uint64_t LowestEnd(uint64_t fileSize)
{
    return fileSize > 22 + 65535 ? fileSize - 22 - 65535 : 0;
}

// Finds the end record nearest the end of the file, in `tail`: the file
// from LowestEnd on.
bool FindEnd(const Window& tail, uint64_t fileSize, uint64_t& pos)
{
    if (fileSize < 22)
        return false;
    const uint64_t lowest = LowestEnd(fileSize);
    bool found = false;
    for (uint64_t p = fileSize - 22;; --p) {
        if (Le32(tail.At(p)) == kEndSig) {
            // Prefer a record whose comment ends exactly at the file's end.
            if (p + 22 + Le16(tail.At(p + 20)) == fileSize) {
                pos = p;
                return true;
            }
            if (!found) {
                pos = p;
                found = true;
            }
        }
        if (p == lowest)
            break;
    }
    return found;
}

} // namespace

Directory ReadDirectory(const ArchiveFile& file)
{
    Directory dir;
    const uint64_t fileSize = file.Size();
    // Every read below lies inside the file as it was opened; one that
    // fails means it changed since, and leaves its reason in dir.error.
    Window tail;
    if (!Load(file, LowestEnd(fileSize), fileSize - LowestEnd(fileSize), tail, dir.error))
        return dir;
    uint64_t endPos = 0;
    if (!FindEnd(tail, fileSize, endPos)) {
        dir.error = "no end-of-central-directory record: not a zip archive";
        return dir;
    }
    const uint8_t* end = tail.At(endPos);
    uint64_t count = Le16(end + 10);
    uint64_t cdSize = Le32(end + 12);
    uint64_t cdOffset = Le32(end + 16);
    uint64_t cdEnd = endPos;
    uint32_t thisDisk = Le16(end + 4), cdDisk = Le16(end + 6);
    // zip64: the locator sits right before the end record.
    Window locator;
    if (endPos >= 20 && !Load(file, endPos - 20, 20, locator, dir.error))
        return dir;
    if (endPos >= 20 && Le32(locator.At(endPos - 20)) == kZip64LocatorSig) {
        const uint64_t stored = Le64(locator.At(endPos - 20 + 8));
        uint64_t z64 = UINT64_MAX;
        Window record;
        if (Inside(stored, 56, fileSize)) {
            if (!Load(file, stored, 56, record, dir.error))
                return dir;
            if (Le32(record.At(stored)) == kZip64EndSig)
                z64 = stored;
        }
        if (z64 == UINT64_MAX && endPos >= 20 + 56) { // the archive has bytes in front of it
            if (!Load(file, endPos - 20 - 56, 56, record, dir.error))
                return dir;
            if (Le32(record.At(endPos - 20 - 56)) == kZip64EndSig)
                z64 = endPos - 20 - 56;
        }
        if (z64 == UINT64_MAX) {
            dir.error = "the zip64 end record is missing";
            return dir;
        }
        count = Le64(record.At(z64 + 32));
        cdSize = Le64(record.At(z64 + 40));
        cdOffset = Le64(record.At(z64 + 48));
        cdEnd = z64;
        // Disk numbers saturated in the end record are real here; some
        // writers saturate them even for one disk.
        if (thisDisk == 0xFFFF)
            thisDisk = Le32(record.At(z64 + 16));
        if (cdDisk == 0xFFFF)
            cdDisk = Le32(record.At(z64 + 20));
    }
    if (thisDisk != 0 || cdDisk != 0) {
        dir.error = "the archive spans several disks, which is not supported";
        return dir;
    }
    // The directory ends where the end record begins; when the stored
    // offset disagrees, the archive has bytes in front of it (a program
    // stub) and every stored offset is off by as many.
    if (cdSize > cdEnd) {
        dir.error = "the central directory is larger than the archive";
        return dir;
    }
    const uint64_t cdStart = cdEnd - cdSize;
    uint64_t shift = 0;
    if (cdStart >= cdOffset)
        shift = cdStart - cdOffset;
    if (count > cdSize / 46 + 1) {
        dir.error = "the end record announces more entries than the directory can hold";
        return dir;
    }
    Window cd; // the directory: [cdStart, cdEnd)
    if (!Load(file, cdStart, cdSize, cd, dir.error))
        return dir;

    // Every header the directory holds is read, also past the count of an
    // end record that counts too few.
    dir.counted = count;
    uint64_t pos = cdStart;
    for (uint64_t i = 0; i < count || (cd.Has(pos, 4) && Le32(cd.At(pos)) == kCentralSig); ++i) {
        if (!cd.Has(pos, 46) || Le32(cd.At(pos)) != kCentralSig) {
            dir.error = "the central directory is damaged (entry " + std::to_string(i + 1) + ")";
            return dir;
        }
        const uint8_t* h = cd.At(pos);
        const uint16_t nameLen = Le16(h + 28), extraLen = Le16(h + 30), commentLen = Le16(h + 32);
        if (pos + 46 + nameLen + extraLen + commentLen > cdEnd) {
            dir.error = "the central directory is cut short (entry " + std::to_string(i + 1) + ")";
            return dir;
        }
        Entry e;
        e.versionMadeBy = Le16(h + 4);
        e.flags = Le16(h + 8);
        e.method = Le16(h + 10);
        e.dosTime = Le16(h + 12);
        e.dosDate = Le16(h + 14);
        e.crc = Le32(h + 16);
        e.compressedSize = Le32(h + 20);
        e.size = Le32(h + 24);
        e.externalAttributes = Le32(h + 38);
        e.localOffset = Le32(h + 42);
        e.rawName.assign(reinterpret_cast<const char*>(h + 46), nameLen);
        ExtraInfo info;
        ParseExtra(h + 46 + nameLen, extraLen, e, info, e.size == 0xFFFFFFFFu,
                   e.compressedSize == 0xFFFFFFFFu, e.localOffset == 0xFFFFFFFFu);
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
        dir.entries.push_back(std::move(e));
        pos += 46 + uint64_t(nameLen) + extraLen + commentLen;
    }

    // Where each entry's bytes lie, by the local header at its offset,
    // read with as many bytes after it as the entry's name has.
    std::vector<uint16_t> localMethods(dir.entries.size());
    Window local;
    for (size_t i = 0; i < dir.entries.size(); ++i) {
        Entry& e = dir.entries[i];
        if (!Inside(e.localOffset, 30, fileSize)) {
            e.problem = "its local header is missing";
            continue;
        }
        const uint64_t length = std::min<uint64_t>(30 + e.rawName.size(), fileSize - e.localOffset);
        if (!local.Has(e.localOffset, length)) {
            // The headers that follow closely come in the same read: one
            // read for many small entries instead of one each.
            uint64_t span = length;
            for (size_t j = i + 1; j < dir.entries.size() && j <= i + kHeadersPerRead; ++j) {
                const Entry& next = dir.entries[j];
                const uint64_t end = next.localOffset + 30 + next.rawName.size();
                if (next.localOffset < e.localOffset || end > fileSize || end - e.localOffset > kHeaderWindow)
                    break;
                span = std::max(span, end - e.localOffset);
            }
            if (!Load(file, e.localOffset, span, local, dir.error))
                return dir;
        }
        const uint8_t* l = local.At(e.localOffset);
        if (Le32(l) != kLocalSig) {
            e.problem = "its local header is missing";
            continue;
        }
        const uint16_t nameLen = Le16(l + 26), extraLen = Le16(l + 28);
        e.dataOffset = e.localOffset + 30 + nameLen + extraLen;
        e.spanEnd = e.dataOffset + std::min<uint64_t>(e.compressedSize, fileSize);
        localMethods[i] = Le16(l + 8);
        // A name running past the file's end shows below: the data do too.
        if (!Inside(e.localOffset + 30, uint64_t(nameLen) + extraLen, fileSize))
            continue;
        if (nameLen == e.rawName.size() && std::memcmp(l + 30, e.rawName.data(), nameLen) == 0)
            continue;
        // Stored in other bytes, the names may still agree once each
        // header's own flag and Unicode path extra are applied (an extra
        // whose CRC is not of its own header's name is dropped).
        std::string name;
        if (!LocalName(file, e, l, name, dir.error))
            return dir;
        if (name != e.name)
            e.localName = name;
    }
    // Entries whose bytes overlap another entry's are refused, all of them:
    // an archive that reuses data is built to fool or to flood.
    std::vector<Entry*> order;
    for (Entry& e : dir.entries)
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
    // The local header must agree with the directory on the method, and the
    // data lie inside the file, before the directory.
    for (size_t i = 0; i < dir.entries.size(); ++i) {
        Entry& e = dir.entries[i];
        if (!e.problem.empty())
            continue;
        if (localMethods[i] != e.method)
            e.problem = "its local header disagrees with the directory";
        else if (!Inside(e.dataOffset, e.compressedSize, fileSize) || e.dataOffset + e.compressedSize > cdStart)
            e.problem = "its data run past the end of the archive";
    }
    return dir;
}

} // namespace unz
