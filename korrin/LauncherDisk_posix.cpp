// The launcher's questions to the disk on POSIX: open, fstat.
#include "LauncherDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
