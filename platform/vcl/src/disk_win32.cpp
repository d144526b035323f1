// Questions to the disk on Windows: CreateFile, GetFileType,
// GetDiskFreeSpaceEx.
#include "vcl/disk.h"

#include "winapi.h"

namespace vcl {

namespace {

struct FileHandle {
    const HANDLE handle;
    ~FileHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

} // namespace

TArchiveMeasure MeasureArchive(const std::string& path)
{
    // Shared with every other opener: only the length is read.
    const FileHandle file{CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE)
        return {akNotOpened, -1};
    // A pipe, a console or a device such as NUL is no archive.
    LARGE_INTEGER size;
    if (GetFileType(file.handle) != FILE_TYPE_DISK)
        return {akNotAFile, -1};
    if (!GetFileSizeEx(file.handle, &size))
        return {akNotOpened, -1};
    return {akFile, int64_t(size.QuadPart)};
}

TFreeRoom FreeRoomIn(const std::string& folder)
{
    ULARGE_INTEGER free;
    if (!GetDiskFreeSpaceExA(folder.c_str(), &free, nullptr, nullptr))
        return {-1, -1};
    return {int64_t(free.QuadPart), -1}; // files are not counted
}

} // namespace vcl
