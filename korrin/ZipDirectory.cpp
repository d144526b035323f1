// Reading an archive's end-of-central-directory record and central
// directory into EOCH and FileInfoList.  File data is never read: the
// directory only tells Extract what it may hand to the library.
#include "Zip.h"

#include "ZipStrings.h"
#include "unz_names.h"
#include "vcl/sysutils.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace vcl;

namespace {

uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t Get64(const uint8_t* p)
{
    return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr int kZip64LocatorSize = 20;
constexpr int kZip64EndSize = 56;

// Reads `count` bytes into a text; false when fewer came back.
bool ReadText(TFileStream& stream, int count, std::string& out)
{
    out.assign(size_t(count), '\0');
    return count == 0 || stream.Read(&out[0], count) == count;
}

constexpr int64_t kMaxCommentLength = 0xFFFF;

// Where the end record lies in the file's last bytes, -1 when nowhere.
// The unzip library's rule: the record whose comment ends the file, else
// the last one (a comment may hold the bytes of a record, and bytes may
// follow the archive).
int64_t EndRecordIn(const std::vector<uint8_t>& tail)
{
    const int64_t size = int64_t(tail.size());
    int64_t last = -1;
    for (int64_t i = size - TEOCHInfo::kRecordSize; i >= 0; --i) {
        const uint8_t* p = &tail[size_t(i)];
        if (Get32(p) != kEndOfCentralDirSignature)
            continue;
        if (i + TEOCHInfo::kRecordSize + Get16(p + 20) == size)
            return i;
        if (last < 0)
            last = i;
    }
    return last;
}

} // namespace

void TEOCHInfo::FromBytes(const uint8_t* raw)
{
    EndSignature = Get32(raw);
    ThisDisk = Get16(raw + 4);
    CDStartDisk = Get16(raw + 6);
    ThisDiskEntries = Get16(raw + 8);
    TotalEntries = Get16(raw + 10);
    CDSize = Get32(raw + 12);
    CDOffset = Get32(raw + 16);
    CommentLength = Get16(raw + 20);
}

void TEOCHInfo::ToBytes(uint8_t* raw) const
{
    Put32(raw, EndSignature);
    Put16(raw + 4, ThisDisk);
    Put16(raw + 6, CDStartDisk);
    Put16(raw + 8, ThisDiskEntries);
    Put16(raw + 10, TotalEntries);
    Put32(raw + 12, CDSize);
    Put32(raw + 16, CDOffset);
    Put16(raw + 20, CommentLength);
}

std::string SlashesToBackslashes(const std::string& name)
{
    std::string out = name;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string TZip::OemToAnsiName(const std::string& text) const
{
    if (text.empty() || !OemNames)
        return text;
    // The program's code page is UTF-8 here: up to 3 bytes per OEM byte.
    std::string out(text.size() * 3 + 1, '\0');
    OemToCharBuffA(text.data(), &out[0], DWORD(text.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

int64_t TZip::FindEndOfCentralDir(TFileStream& stream)
{
    const int64_t size = stream.Size();
    if (size < TEOCHInfo::kRecordSize)
        return -1;
    // The record is 22 bytes and its comment at most 65535 more: it begins
    // in the last 22 + 65535 bytes.
    const int64_t n = std::min<int64_t>(size, TEOCHInfo::kRecordSize + kMaxCommentLength);
    std::vector<uint8_t> window(static_cast<size_t>(n));
    stream.Seek(size - n, soFromBeginning);
    if (stream.Read(window.data(), int(n)) != int(n))
        return -1;
    const int64_t at = EndRecordIn(window);
    if (at < 0)
        return -1;
    const int64_t pos = size - n + at;
    stream.Seek(pos, soFromBeginning);
    return pos;
}

void TZip::ReadDirectory()
{
    ClearFileInfo();
    if (archivePath_.empty())
        return;
    auto stream = std::make_unique<TFileStream>(archivePath_, fmOpenRead | fmShareDenyWrite);

    int64_t pos;
    while ((pos = FindEndOfCentralDir(*stream)) < 0) {
        stream.reset();
        const int disk = DiskNumberFromLabel(archivePath_);
        if (disk == 0)
            throw ZipException(Format(ZipString(SZipNotValid), {archivePath_}));
        const int answer = Application->MessageBox(Format(ZipString(SZipLastDisk), {disk}), Application->Title,
                                                   MB_OKCANCEL | MB_ICONINFORMATION);
        if (answer != IDOK)
            return;
        stream = std::make_unique<TFileStream>(archivePath_, fmOpenRead | fmShareDenyWrite);
    }

    EOCH.RecordPosition = pos;
    uint8_t raw[TEOCHInfo::kRecordSize];
    stream->ReadBuffer(raw, sizeof raw);
    EOCH.FromBytes(raw);
    if (!ReadText(*stream, EOCH.CommentLength, EOCH.ArchiveComment))
        EOCH.ArchiveComment.clear();
    EOCH.ArchiveComment = OemToAnsiName(EOCH.ArchiveComment);

    // A zip64 archive keeps its real counts in the zip64 end record, which
    // ends where its locator begins, right in front of this record.
    totalEntries_ = EOCH.TotalEntries;
    if (pos >= kZip64LocatorSize + kZip64EndSize) {
        uint8_t locator[kZip64LocatorSize], end[kZip64EndSize];
        stream->Seek(pos - kZip64LocatorSize, soFromBeginning);
        if (stream->Read(locator, sizeof locator) == int(sizeof locator) && Get32(locator) == kZip64LocatorSignature) {
            const int64_t endPos = pos - kZip64LocatorSize - kZip64EndSize;
            stream->Seek(endPos, soFromBeginning);
            if (stream->Read(end, sizeof end) == int(sizeof end) && Get32(end) == kZip64EndSignature) {
                const uint64_t entries = Get64(end + 32), dirSize = Get64(end + 40);
                // Counts beyond the file's size are no counts at all.
                if (entries <= uint64_t(endPos) / TFileInfo::kHeaderSize && dirSize <= uint64_t(endPos)) {
                    totalEntries_ = int64_t(entries);
                    zip64DirStart_ = endPos - int64_t(dirSize);
                    // Disk numbers the end record saturates are this
                    // record's; some writers saturate them for one disk too.
                    if (EOCH.ThisDisk == 0xFFFF)
                        EOCH.ThisDisk = uint16_t(std::min<uint32_t>(Get32(end + 16), 0xFFFF));
                    if (EOCH.CDStartDisk == 0xFFFF)
                        EOCH.CDStartDisk = uint16_t(std::min<uint32_t>(Get32(end + 20), 0xFFFF));
                }
            }
        }
    }
    if (EOCH.ThisDisk > 1000 || EOCH.CDStartDisk > 1000)
        throw ZipException(Format(ZipString(SZipNotValid), {archivePath_}));
    if (totalEntries_ == 0)
        return;
    if (EOCH.CDStartDisk != EOCH.ThisDisk && !AskForDisk(archivePath_, EOCH.CDStartDisk))
        return;
    if (!ReadCentralEntries(stream)) {
        ClearFileInfo();
        throw ZipException(ZipString(SZipCDHeaderError));
    }
}

bool TZip::ReadCentralEntries(std::unique_ptr<TFileStream>& stream)
{
    // A single-disk directory ends where the end record (or the zip64 end
    // record) begins; its stored offset is not used, so bytes in front of
    // the archive don't disturb the reading.
    int64_t start;
    if (EOCH.ThisDisk != 0)
        start = EOCH.CDOffset;
    else if (zip64DirStart_ >= 0)
        start = zip64DirStart_;
    else
        start = EOCH.RecordPosition - int64_t(EOCH.CDSize);
    if (start < 0)
        return false;
    stream->Seek(start, soFromBeginning);

    int64_t read = 0;
    while (read < totalEntries_) {
        uint8_t header[TFileInfo::kHeaderSize];
        if (stream->Read(header, sizeof header) != int(sizeof header)) {
            if (EOCH.ThisDisk == 0)
                return false;
            const int disk = DiskNumberFromLabel(archivePath_);
            if (disk == 0 || EOCH.ThisDisk < disk)
                return false;
            stream.reset();
            if (!AskForDisk(archivePath_, disk + 1))
                return false;
            stream = std::make_unique<TFileStream>(archivePath_, fmOpenRead | fmShareDenyWrite);
            continue;
        }
        if (Get32(header) != kCentralHeaderSignature)
            return false;
        if (read == 0)
            OemNames = UnzNamesAreOem(header[4], header[5]); // the first header decides
        auto info = std::make_unique<TFileInfo>();
        TFileInfo& entry = *info;
        FileInfoList.push_back(std::move(info));
        if (!ReadText(*stream, Get16(header + 28), entry.FileName))
            return false;
        entry.FileName = SlashesToBackslashes(OemToAnsiName(entry.FileName));
        if (!ReadText(*stream, Get16(header + 30), entry.ExtraField))
            return false;
        if (!ReadText(*stream, Get16(header + 32), entry.FileComment))
            return false;
        entry.FileComment = OemToAnsiName(entry.FileComment);
        std::memcpy(entry.CentralHeader, header, sizeof header);
        entry.Encrypted = (Get16(header + 8) & 1) ? 1 : 0;
        ++read;
    }
    return true;
}

int64_t TZip::UncompressedSize() const
{
    int64_t total = 0;
    for (const auto& info : FileInfoList) {
        uint64_t size = Get32(info->CentralHeader + 24);
        if (size == 0xFFFFFFFFu) {
            // The real size is the first value of the zip64 extra field.
            const auto* x = reinterpret_cast<const uint8_t*>(info->ExtraField.data());
            const size_t length = info->ExtraField.size();
            for (size_t pos = 0; pos + 4 <= length; pos += 4 + Get16(x + pos + 2)) {
                if (Get16(x + pos) == 1 && Get16(x + pos + 2) >= 8 && pos + 4 + 8 <= length) {
                    size = Get64(x + pos + 4);
                    break;
                }
            }
        }
        total += int64_t(std::min<uint64_t>(size, uint64_t(INT64_MAX) - uint64_t(total)));
    }
    return total;
}
