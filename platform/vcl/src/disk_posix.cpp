// Questions to the disk on POSIX: open, fstat, statvfs.
#include "vcl/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vcl {

namespace {

struct Descriptor {
    const int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace

TArchiveMeasure MeasureArchive(const std::string& path)
{
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
    const Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat st;
    if (file.fd < 0 || fstat(file.fd, &st) != 0)
        return {akNotOpened, -1};
    if (!S_ISREG(st.st_mode))
        return {akNotAFile, -1};
    return {akFile, int64_t(st.st_size)};
}

TFreeRoom FreeRoomIn(const std::string& folder)
{
    struct statvfs fs;
    if (statvfs(folder.c_str(), &fs) != 0)
        return {-1, -1};
    // A file system that counts no files says it has none at all.
    return {int64_t(fs.f_bavail) * int64_t(fs.f_frsize), fs.f_files == 0 ? -1 : int64_t(fs.f_favail)};
}

} // namespace vcl
