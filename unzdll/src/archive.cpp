#include "archive.h"

#include "entry_names.h"
#include "le.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace unz {

MappedFile::MappedFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
        close(fd);
        return;
    }
    size_ = uint64_t(st.st_size);
    if (size_ > 0) {
        void* p = mmap(nullptr, size_t(size_), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            error_ = std::strerror(errno);
            close(fd);
            return;
        }
        madvise(p, size_t(size_), MADV_SEQUENTIAL);
        data_ = static_cast<const uint8_t*>(p);
        mapped_ = true;
    }
    close(fd);
    ok_ = true;
}

MappedFile::~MappedFile()
{
    if (mapped_)
        munmap(const_cast<uint8_t*>(data_), size_t(size_));
}

namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;

// Bounds-checked view of the mapped bytes.
struct View {
    const uint8_t* data;
    uint64_t size;
    bool Has(uint64_t offset, uint64_t length) const
    {
        return offset <= size && length <= size - offset;
    }
    const uint8_t* At(uint64_t offset) const { return data + offset; }
};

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
        } else if (id == 0x9901) {
            e.aes = true;
        }
        pos += 4 + uint64_t(size);
    }
}

// Finds the end record nearest the end of the file.
bool FindEnd(const View& v, uint64_t& pos)
{
    if (v.size < 22)
        return false;
    const uint64_t lowest = v.size > 22 + 65535 ? v.size - 22 - 65535 : 0;
    bool found = false;
    for (uint64_t p = v.size - 22;; --p) {
        if (Le32(v.At(p)) == kEndSig) {
            // Prefer a record whose comment ends exactly at the file's end.
            if (p + 22 + Le16(v.At(p + 20)) == v.size) {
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

Directory ReadDirectory(const MappedFile& file)
{
    Directory dir;
    const View v{file.Data(), file.Size()};
    uint64_t endPos = 0;
    if (!FindEnd(v, endPos)) {
        dir.error = "no end-of-central-directory record: not a zip archive";
        return dir;
    }
    const uint8_t* end = v.At(endPos);
    uint64_t count = Le16(end + 10);
    uint64_t cdSize = Le32(end + 12);
    uint64_t cdOffset = Le32(end + 16);
    uint64_t cdEnd = endPos;
    if (Le16(end + 4) != 0 || Le16(end + 6) != 0) {
        dir.error = "the archive spans several disks, which is not supported";
        return dir;
    }
    // zip64: the locator sits right before the end record.
    if (endPos >= 20 && Le32(v.At(endPos - 20)) == kZip64LocatorSig) {
        const uint64_t stored = Le64(v.At(endPos - 20 + 8));
        uint64_t z64 = UINT64_MAX;
        if (v.Has(stored, 56) && Le32(v.At(stored)) == kZip64EndSig)
            z64 = stored;
        else if (endPos >= 20 + 56 && Le32(v.At(endPos - 20 - 56)) == kZip64EndSig)
            z64 = endPos - 20 - 56; // the archive has bytes in front of it
        if (z64 == UINT64_MAX) {
            dir.error = "the zip64 end record is missing";
            return dir;
        }
        count = Le64(v.At(z64 + 32));
        cdSize = Le64(v.At(z64 + 40));
        cdOffset = Le64(v.At(z64 + 48));
        cdEnd = z64;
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

    uint64_t pos = cdStart;
    for (uint64_t i = 0; i < count; ++i) {
        if (!v.Has(pos, 46) || pos + 46 > cdEnd || Le32(v.At(pos)) != kCentralSig) {
            dir.error = "the central directory is damaged (entry " + std::to_string(i + 1) + ")";
            return dir;
        }
        const uint8_t* h = v.At(pos);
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
        if (e.Host() == 3 && unixMode) {
            e.isSymlink = (unixMode & 0170000) == 0120000;
            e.isDirectory = (unixMode & 0170000) == 0040000;
            e.unixMode = unixMode & 0777; // set-id and sticky bits are dropped
        }
        if (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\'))
            e.isDirectory = true;
        if (e.externalAttributes & 0x10) // the MS-DOS directory attribute
            e.isDirectory = true;
        dir.entries.push_back(std::move(e));
        pos += 46 + uint64_t(nameLen) + extraLen + commentLen;
    }

    // Where each entry's bytes lie, by the local header at its offset.
    for (Entry& e : dir.entries) {
        if (!v.Has(e.localOffset, 30) || Le32(v.At(e.localOffset)) != kLocalSig) {
            e.problem = "its local header is missing";
            continue;
        }
        const uint8_t* l = v.At(e.localOffset);
        e.dataOffset = e.localOffset + 30 + Le16(l + 26) + Le16(l + 28);
        e.spanEnd = e.dataOffset + std::min<uint64_t>(e.compressedSize, v.size);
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
            reacher->problem = "its data overlap another entry's";
            e->problem = "its data overlap another entry's";
        }
        if (e->spanEnd > reach) {
            reach = e->spanEnd;
            reacher = e;
        }
    }
    // The local header must agree with the directory, and the data lie
    // inside the file, before the directory.
    for (Entry& e : dir.entries) {
        if (!e.problem.empty())
            continue;
        const uint8_t* l = v.At(e.localOffset);
        const uint16_t nameLen = Le16(l + 26), extraLen = Le16(l + 28);
        if (!v.Has(e.localOffset + 30, uint64_t(nameLen) + extraLen) || nameLen != e.rawName.size() ||
            std::memcmp(l + 30, e.rawName.data(), nameLen) != 0)
            e.problem = "its local header names another file";
        else if (Le16(l + 8) != e.method)
            e.problem = "its local header disagrees with the directory";
        else if (!v.Has(e.dataOffset, e.compressedSize) || e.dataOffset + e.compressedSize > cdStart)
            e.problem = "its data run past the end of the archive";
    }
    return dir;
}

} // namespace unz
