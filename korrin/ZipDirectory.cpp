// Reading an archive's end-of-central-directory record and central
// directory into EOCH and FileInfoList.  File data is never read: the
// directory only tells Extract what it may hand to the library.
#include "Zip.h"

#include "ZipStrings.h"
#include "unz_names.h"
#include "vcl/sysutils.h"
#include "zip_records.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

using namespace vcl;
using ziprec::Le16;
using ziprec::Le32;
using ziprec::Le64;

namespace {

// Reads `count` bytes into a text; false when fewer came back.
bool ReadText(TFileStream& stream, int count, std::string& out)
{
    out.assign(size_t(count), '\0');
    return count == 0 || stream.Read(&out[0], count) == count;
}

// Reads `count` bytes at `pos`; false when fewer came back.
bool ReadAt(TFileStream& stream, int64_t pos, uint8_t* out, int count)
{
    stream.Seek(pos, soFromBeginning);
    return stream.Read(out, count) == count;
}

struct FoundZip64End {
    int64_t pos = 0;
    ziprec::Zip64End record;
};

// The zip64 end record of the end record at `endPos`: at the first of its
// places (ziprec::Zip64EndPlaces) that holds one, when a locator stands
// right in front of the end record.
std::optional<FoundZip64End> FindZip64End(TFileStream& stream, int64_t endPos)
{
    if (endPos < int64_t(ziprec::kZip64LocatorSize))
        return std::nullopt;
    const int64_t locatorPos = endPos - int64_t(ziprec::kZip64LocatorSize);
    uint8_t locator[ziprec::kZip64LocatorSize];
    if (!ReadAt(stream, locatorPos, locator, sizeof locator) || Le32(locator) != ziprec::kZip64LocatorSignature)
        return std::nullopt;
    const uint64_t stored = ziprec::ReadZip64Locator(locator).endOffset;
    for (const uint64_t place : ziprec::Zip64EndPlaces(stored, uint64_t(locatorPos), uint64_t(stream.Size()))) {
        uint8_t end[ziprec::kZip64EndSize];
        if (ReadAt(stream, int64_t(place), end, sizeof end) && Le32(end) == ziprec::kZip64EndSignature)
            return FoundZip64End{int64_t(place), ziprec::ReadZip64End(end)};
    }
    return std::nullopt;
}

} // namespace

void TEOCHInfo::FromBytes(const uint8_t* raw)
{
    const ziprec::EndRecord r = ziprec::ReadEndRecord(raw);
    EndSignature = Le32(raw);
    ThisDisk = r.thisDisk;
    CDStartDisk = r.directoryDisk;
    ThisDiskEntries = r.entriesOnDisk;
    TotalEntries = r.entries;
    CDSize = r.directorySize;
    CDOffset = r.directoryOffset;
    CommentLength = r.commentLength;
}

void TEOCHInfo::ToBytes(uint8_t* raw) const
{
    ziprec::EndRecord r;
    r.thisDisk = ThisDisk;
    r.directoryDisk = CDStartDisk;
    r.entriesOnDisk = ThisDiskEntries;
    r.entries = TotalEntries;
    r.directorySize = CDSize;
    r.directoryOffset = CDOffset;
    r.commentLength = CommentLength;
    ziprec::WriteEndRecord(r, raw);
}

std::string SlashesToBackslashes(const std::string& name)
{
    std::string out = name;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string TZip::OemTextToProgramCodePage(const std::string& text) const
{
    if (text.empty() || !OemNames)
        return text;
    // Up to 3 bytes per OEM byte: the program's code page is UTF-8 on POSIX.
    std::string out(text.size() * 3 + 1, '\0');
    OemToCharBuffA(text.data(), &out[0], DWORD(text.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

int64_t TZip::FindEndOfCentralDir(TFileStream& stream)
{
    const int64_t size = stream.Size();
    if (size < int64_t(ziprec::kEndRecordSize))
        return -1;
    const int64_t n = std::min<int64_t>(size, ziprec::kEndSearchSpan);
    std::vector<uint8_t> window(static_cast<size_t>(n));
    stream.Seek(size - n, soFromBeginning);
    if (stream.Read(window.data(), int(n)) != int(n))
        return -1;
    const std::optional<size_t> at = ziprec::FindEndRecord(window.data(), window.size());
    if (!at)
        return -1;
    const int64_t pos = size - n + int64_t(*at);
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
    uint8_t raw[ziprec::kEndRecordSize];
    stream->ReadBuffer(raw, sizeof raw);
    EOCH.FromBytes(raw);
    if (!ReadText(*stream, EOCH.CommentLength, EOCH.ArchiveComment))
        EOCH.ArchiveComment.clear();
    EOCH.ArchiveComment = OemTextToProgramCodePage(EOCH.ArchiveComment);

    totalEntries_ = EOCH.TotalEntries;
    ReadZip64End(*stream);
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

void TZip::ReadZip64End(TFileStream& stream)
{
    // A zip64 archive keeps its real counts in the zip64 end record; the
    // directory ends where that record begins.
    const std::optional<FoundZip64End> found = FindZip64End(stream, EOCH.RecordPosition);
    if (!found)
        return;
    const ziprec::Zip64End& end = found->record;
    // Counts beyond the file's size are no counts at all.
    if (end.entries > uint64_t(found->pos) / ziprec::kCentralHeaderSize || end.directorySize > uint64_t(found->pos))
        return;
    totalEntries_ = int64_t(end.entries);
    zip64DirStart_ = found->pos - int64_t(end.directorySize);
    // Disk numbers the end record saturates are this record's; some
    // writers saturate them for one disk too.
    if (EOCH.ThisDisk == ziprec::kSaturated16)
        EOCH.ThisDisk = uint16_t(std::min<uint32_t>(end.thisDisk, ziprec::kSaturated16));
    if (EOCH.CDStartDisk == ziprec::kSaturated16)
        EOCH.CDStartDisk = uint16_t(std::min<uint32_t>(end.directoryDisk, ziprec::kSaturated16));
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
        uint8_t header[ziprec::kCentralHeaderSize];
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
        if (Le32(header) != ziprec::kCentralSignature)
            return false;
        const ziprec::CentralHeader fields = ziprec::ReadCentralHeader(header);
        if (read == 0) // the first header decides
            OemNames = UnzNamesAreOem(uint8_t(fields.versionMadeBy), uint8_t(fields.versionMadeBy >> 8));
        auto info = std::make_unique<TFileInfo>();
        TFileInfo& entry = *info;
        FileInfoList.push_back(std::move(info));
        if (!ReadText(*stream, fields.nameLength, entry.FileName))
            return false;
        entry.FileName = SlashesToBackslashes(OemTextToProgramCodePage(entry.FileName));
        if (!ReadText(*stream, fields.extraLength, entry.ExtraField))
            return false;
        if (!ReadText(*stream, fields.commentLength, entry.FileComment))
            return false;
        entry.FileComment = OemTextToProgramCodePage(entry.FileComment);
        std::memcpy(entry.CentralHeader, header, sizeof header);
        entry.Encrypted = (fields.flags & 1) ? 1 : 0;
        ++read;
    }
    return true;
}

int64_t TZip::UncompressedSize() const
{
    int64_t total = 0;
    for (const auto& info : FileInfoList) {
        uint64_t size = ziprec::ReadCentralHeader(info->CentralHeader).size;
        if (size == ziprec::kSaturated32) {
            // The real size is the first value of the zip64 extra field.
            const auto* x = reinterpret_cast<const uint8_t*>(info->ExtraField.data());
            const size_t length = info->ExtraField.size();
            for (size_t pos = 0; pos + 4 <= length; pos += 4 + Le16(x + pos + 2)) {
                if (Le16(x + pos) == ziprec::kZip64ExtraId && Le16(x + pos + 2) >= 8 && pos + 4 + 8 <= length) {
                    size = Le64(x + pos + 4);
                    break;
                }
            }
        }
        total += int64_t(std::min<uint64_t>(size, uint64_t(INT64_MAX) - uint64_t(total)));
    }
    return total;
}
