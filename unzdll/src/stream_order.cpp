#include "stream_order.h"

#include "archive_file.h"
#include "unzdll.h"
#include "zip_records.h"

#include <algorithm>
#include <string>
#include <vector>

namespace unz {

namespace {

using ziprec::Le16;
using ziprec::Le32;
using ziprec::Le64;

constexpr uint32_t kDescriptorSignature = 0x08074b50;

// What an entry's local header and data descriptor say of it.
struct LocalView {
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0, size = 0;
    bool zip64 = false;      // the local header has a zip64 extra
    uint64_t dataOffset = 0; // where its data begin
};

// Reads the local header at `e.localOffset`; false when it can't be read.
bool ReadLocal(const ArchiveFile& file, const Entry& e, LocalView& v)
{
    uint8_t head[ziprec::kLocalHeaderSize];
    if (!file.ReadAt(e.localOffset, head, sizeof head).Ok() || Le32(head) != ziprec::kLocalSignature)
        return false;
    const ziprec::LocalHeader h = ziprec::ReadLocalHeader(head);
    v.flags = h.flags;
    v.crc = h.crc;
    v.compressedSize = h.compressedSize;
    v.size = h.size;
    v.dataOffset = e.localOffset + ziprec::kLocalHeaderSize + h.nameLength + h.extraLength;
    std::vector<uint8_t> extra(h.extraLength);
    if (!extra.empty() &&
        !file.ReadAt(e.localOffset + ziprec::kLocalHeaderSize + h.nameLength, extra.data(), extra.size()).Ok())
        return false;
    for (size_t pos = 0; pos + 4 <= extra.size();) {
        const uint16_t id = Le16(&extra[pos]), size = Le16(&extra[pos + 2]);
        if (pos + 4 + size > extra.size())
            break;
        if (id == ziprec::kZip64ExtraId) {
            v.zip64 = true;
            // In the local header both sizes are there, size first.
            if (size >= 16 && h.size == ziprec::kSaturated32)
                v.size = Le64(&extra[pos + 4]);
            if (size >= 16 && h.compressedSize == ziprec::kSaturated32)
                v.compressedSize = Le64(&extra[pos + 12]);
        }
        pos += 4 + size;
    }
    return true;
}

// Reads the data descriptor after the data into `v`; its length, or 0 when
// it can't be read.
uint64_t ReadDescriptor(const ArchiveFile& file, const Entry& e, LocalView& v)
{
    const uint64_t at = v.dataOffset + e.compressedSize;
    const size_t sizeBytes = v.zip64 ? 8 : 4;
    uint8_t d[4 + 4 + 16] = {};
    const size_t most = size_t(std::min<uint64_t>(sizeof d, file.Size() - std::min(file.Size(), at)));
    if (most < 4 + 2 * sizeBytes || !file.ReadAt(at, d, most).Ok())
        return 0;
    const bool signed_ = Le32(d) == kDescriptorSignature && most >= 8 + 2 * sizeBytes;
    const uint8_t* p = d + (signed_ ? 4 : 0);
    v.crc = Le32(p);
    v.compressedSize = v.zip64 ? Le64(p + 4) : Le32(p + 4);
    v.size = v.zip64 ? Le64(p + 4 + sizeBytes) : Le32(p + 4 + sizeBytes);
    return (signed_ ? 4 : 0) + 4 + 2 * sizeBytes;
}

// How the stream's view of `e` differs from the directory's; empty when it
// does not.  `end` is where the entry ends in the stream.
std::string Disagreement(const ArchiveFile& file, const Entry& e, uint64_t& end)
{
    LocalView v;
    if (!ReadLocal(file, e, v))
        return "its local header can't be read";
    uint64_t descriptor = 0;
    if (v.flags & 8) {
        descriptor = ReadDescriptor(file, e, v);
        if (descriptor == 0)
            return "its data descriptor is missing";
    }
    end = v.dataOffset + e.compressedSize + descriptor;
    if (e.localName)
        return "the stream names it \"" + *e.localName + "\"";
    // AE-2 stores no CRC: the directory's 0 must be the stream's too.
    if (v.crc != e.crc)
        return "the stream gives it another CRC";
    if (v.compressedSize != e.compressedSize || v.size != e.size)
        return "the stream gives it other sizes (" + std::to_string(v.size) + " bytes, " +
               std::to_string(v.compressedSize) + " stored)";
    return {};
}

} // namespace

StreamAgreement CheckStreamOrder(const ArchiveFile& file, Directory& dir)
{
    StreamAgreement agreement;
    std::vector<Entry*> order;
    for (Entry& e : dir.entries)
        order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](const Entry* a, const Entry* b) { return a->localOffset < b->localOffset; });
    const auto stray = [&](uint64_t at) {
        if (!agreement.strayBytes)
            agreement.strayAt = at;
        agreement.strayBytes = true;
    };
    // A prefix (a program) may stand before the first entry, within bounds.
    uint64_t pos = order.empty() ? dir.start : order.front()->localOffset;
    if (pos > UNZ_STREAM_MOST_PREFIX)
        stray(0);
    for (Entry* e : order) {
        if (e->localOffset > pos)
            stray(pos);
        uint64_t end = e->localOffset;
        std::string why =
            e->localOffset < pos ? "it lies inside the entry before it in the stream" : Disagreement(file, *e, end);
        pos = std::max(pos, end);
        if (why.empty())
            continue;
        ++agreement.disagreeing;
        if (e->problem.empty())
            e->problem = "the stream and the central directory disagree on it: " + why;
    }
    if (pos < dir.start)
        stray(pos);
    return agreement;
}

} // namespace unz
