#include "archive_file.h"

#include "temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

namespace {

// An unnamed file in `folder`: O_TMPFILE where the file system has it, else
// a fresh temporary name removed at once.  -1 with errno set when neither.
int UnnamedFileIn(const std::string& folder)
{
#ifdef O_TMPFILE
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
#endif
    const std::string path = folder + "/" + MakeTempName();
    const int named = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (named >= 0)
        unlink(path.c_str());
    return named;
}

// `path` without its last component; empty when there is none left.
std::string ParentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path == "." ? "" : ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

ArchiveOpen ArchiveFile::OpenSpool(const std::string& beside, int& system)
{
    std::string folder = beside.empty() ? "." : beside;
    struct stat st;
    while (!folder.empty() && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        folder = folder == "/" ? "" : ParentOf(folder);
    int fd = folder.empty() ? -1 : UnnamedFileIn(folder);
    if (fd < 0) {
        const char* tmp = std::getenv("TMPDIR");
        fd = UnnamedFileIn(tmp && *tmp ? tmp : "/tmp");
    }
    if (fd < 0) {
        system = errno;
        return ArchiveOpen::Failed;
    }
    handle_ = std::make_unique<Handle>(fd);
    size_ = 0;
    return ArchiveOpen::Opened;
}

Result ArchiveFile::Append(const void* data, size_t n)
{
    const auto* from = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t put = pwrite(handle_->fd, from, n, off_t(size_));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            return Failure(error == ENOSPC || error == EDQUOT ? Fault::NoRoom : Fault::Refused, Doing::Writing, error);
        }
        from += put;
        size_ += uint64_t(put);
        n -= size_t(put);
    }
    return {};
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
