#include "archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unz {

struct ArchiveFile::Handle {
    explicit Handle(int opened) : fd(opened) {}
    ~Handle() { close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const int fd;
};

ArchiveFile::ArchiveFile() = default;
ArchiveFile::~ArchiveFile() = default;

ArchiveOpen ArchiveFile::Open(const std::string& path, int& system)
{
    // What is no regular file is refused by its name, not opened: opening
    // a device may already do something.  O_NONBLOCK: a pipe swapped in
    // meanwhile is opened without waiting for a writer, then refused below.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return ArchiveOpen::NotAFile;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        system = errno;
        return ArchiveOpen::Failed;
    }
    auto handle = std::make_unique<Handle>(fd);
    if (fstat(fd, &st) != 0) {
        system = errno;
        return ArchiveOpen::Failed;
    }
    if (!S_ISREG(st.st_mode))
        return ArchiveOpen::NotAFile;
    size_ = uint64_t(st.st_size);
    identity_ = FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    handle_ = std::move(handle);
    return ArchiveOpen::Opened;
}

Result ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t n) const
{
    auto* to = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t got = pread(handle_->fd, to, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Failure(Fault::Unreadable, Doing::ReadingArchive, got < 0 ? errno : 0);
        to += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return {};
}

} // namespace unz
