#include "archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unz {

struct ArchiveFile::Handle {
    explicit Handle(int fd) : fd(fd) {}
    ~Handle() { close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const int fd;
};

ArchiveFile::ArchiveFile() = default;
ArchiveFile::~ArchiveFile() = default;

bool ArchiveFile::Open(const std::string& path, std::string& why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    auto handle = std::make_unique<Handle>(fd);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    size_ = uint64_t(st.st_size);
    handle_ = std::move(handle);
    return true;
}

bool ArchiveFile::ReadAt(uint64_t offset, void* buffer, size_t n, std::string& why) const
{
    auto* to = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t got = pread(handle_->fd, to, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = std::string("the archive could not be read: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            why = "the archive shrank or changed while it was read";
            return false;
        }
        to += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

} // namespace unz
