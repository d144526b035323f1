#include "archive_file.h"

#include "temp_files.h"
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

namespace {

// A file in `folder` that the system deletes when it is closed, however
// the process ends.  INVALID_HANDLE_VALUE when it can't be made.
HANDLE UnnamedFileIn(const std::wstring& folder)
{
    const std::string temp = MakeTempName(); // ASCII
    const std::wstring name = folder + L"\\" + std::wstring(temp.begin(), temp.end());
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// The folder `beside` names, or its nearest existing parent; empty when none.
std::wstring ExistingFolder(const std::string& beside)
{
    std::wstring folder = LongPath(beside.empty() ? "." : beside);
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    for (;;) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return folder;
        const size_t slash = folder.rfind(L'\\');
        if (slash == std::wstring::npos || slash < 7) // "\\?\C:\" is the shortest folder
            return {};
        folder.resize(slash);
    }
}

} // namespace

ArchiveOpen ArchiveFile::OpenSpool(const std::string& beside, int& system)
{
    HANDLE h = INVALID_HANDLE_VALUE;
    const std::wstring folder = ExistingFolder(beside);
    if (!folder.empty())
        h = UnnamedFileIn(folder);
    if (h == INVALID_HANDLE_VALUE) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        if (length > 0 && length <= MAX_PATH)
            h = UnnamedFileIn(std::wstring(temp, length - 1));
    }
    if (h == INVALID_HANDLE_VALUE) {
        system = int(GetLastError());
        return ArchiveOpen::Failed;
    }
    handle_ = std::make_unique<Handle>(h);
    size_ = 0;
    return ArchiveOpen::Opened;
}

Result ArchiveFile::Append(const void* data, size_t n)
{
    const auto* from = static_cast<const uint8_t*>(data);
    while (n > 0) {
        OVERLAPPED at = AtOffset(size_);
        const DWORD want = DWORD(std::min<size_t>(n, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(handle_->h, from, want, &put, &at) || put == 0) {
            const DWORD code = GetLastError();
            const bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
            return Failure(full ? Fault::NoRoom : Fault::Refused, Doing::Writing, int(code));
        }
        from += put;
        size_ += put;
        n -= put;
    }
    return {};
}

Result ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t n) const
{
    auto* to = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        OVERLAPPED at = AtOffset(offset);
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
