#include "archive_file.h"

#include "win32_files.h"

#include <algorithm>

namespace unz {

struct ArchiveFile::Handle {
    explicit Handle(HANDLE opened) : h(opened) {}
    ~Handle() { CloseHandle(h); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const HANDLE h;
};

ArchiveFile::ArchiveFile() = default;
ArchiveFile::~ArchiveFile() = default;

ArchiveOpen ArchiveFile::Open(const std::string& path, int& system)
{
    const std::wstring name = LongPath(path);
    // A folder is refused by its name (opening one needs a flag not given
    // here, and the system would only say "access denied").
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ArchiveOpen::NotAFile;
    // Others may go on reading, writing or deleting it, as they may with
    // an archive opened on other systems.
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        system = int(GetLastError());
        return ArchiveOpen::Failed;
    }
    auto handle = std::make_unique<Handle>(h);
    // A pipe or a device: nothing of it is read.
    if (GetFileType(h) != FILE_TYPE_DISK)
        return ArchiveOpen::NotAFile;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        system = int(GetLastError());
        return ArchiveOpen::Failed;
    }
    size_ = uint64_t(size.QuadPart);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info))
        identity_ = FileIdentity{info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    handle_ = std::move(handle);
    return ArchiveOpen::Opened;
}

Result ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t n) const
{
    auto* to = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        OVERLAPPED at = {};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD want = DWORD(std::min<size_t>(n, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle_->h, to, want, &got, &at)) {
            const DWORD code = GetLastError();
            if (code != ERROR_HANDLE_EOF)
                return Failure(Fault::Unreadable, Doing::ReadingArchive, int(code));
            got = 0;
        }
        if (got == 0)
            return Failure(Fault::Unreadable, Doing::ReadingArchive);
        to += got;
        offset += got;
        n -= got;
    }
    return {};
}

} // namespace unz
