/*
 * Creates folders and files below a folder descriptor, by paths relative to it. Both public calls
 * first make the missing parent folders, and one set remembers which paths this object has made. A
 * file is then either created under its name and written, or written without a name and linked at
 * the end. A failing step ends the call at once with the path and errno, and folders made before
 * it stay.
 */
#include "plain_writing.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace unzfloor {
namespace {

constexpr mode_t kFileMode = 0666;       // less the umask, as any plain create
constexpr mode_t kFolderMode = 0777;     // likewise
constexpr time_t kFileTime = 1735732800; // a file's time, kept: 2025-01-01 12:00 UTC

WriteResult Failure(const std::string& path)
{
    return {WriteStatus::Failed, path, errno};
}

std::string Parent(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// write() until every byte is in; false with errno set on a failure.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size) {
        ssize_t written = write(fd, data, size);
        // A signal may interrupt the call before any byte is written, which is no failure; a short
        // write goes on from the first byte left.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

Descriptor::~Descriptor()
{
    Close();
}

int Descriptor::Close()
{
    if (fd_ < 0)
        return 0;
    int result = close(fd_);
    // Cleared even when close fails, so the destructor can't close the same number again after
    // another file may have got it.
    fd_ = -1;
    return result;
}

WriteResult PlainTree::MakeFolders(const std::string& path)
{
    if (path.empty() || made_.count(path))
        return {};
    // Parents come first: "a/b/c" makes "a", "a/b", then "a/b/c", and the empty path ends the
    // recursion. A folder on disk that is not in made_ fails with EEXIST.
    WriteResult parent = MakeFolders(Parent(path));
    if (parent.status != WriteStatus::Written)
        return parent;
    if (mkdirat(folder_, path.c_str(), kFolderMode) != 0)
        return Failure(path);
    made_.insert(path);
    return {};
}

WriteResult PlainTree::MakeFolder(const std::string& name)
{
    return MakeFolders(name.substr(0, name.size() - 1));
}

namespace {

// Links the unnamed file `fd` to `name`: by its descriptor where the
// system allows it, else through /proc.  Never replaces a name.
bool LinkUnnamed(int fd, int folder, const std::string& name)
{
    if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    // Only these two errors lead to the second way; others, such as EEXIST for a taken name, are
    // final.
    if (errno != ENOENT && errno != EPERM)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

WriteResult PlainTree::WriteUnnamed(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string parent = Parent(name);
    Descriptor file(
        openat(folder_, parent.empty() ? "." : parent.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kFileMode));
    const timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
    // The chain stops at the first failure, so errno still belongs to that step. Until it is
    // linked, the file vanishes with its descriptor.
    if (!file.IsOpen() || !WriteAll(file.Get(), data, size) || futimens(file.Get(), times) != 0 ||
        !LinkUnnamed(file.Get(), folder_, name) || file.Close() != 0)
        return Failure(name);
    return {};
}

WriteResult PlainTree::WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
    WriteResult folders = MakeFolders(Parent(name));
    if (folders.status != WriteStatus::Written)
        return folders;
    if (writing_ == Writing::Kept)
        return WriteUnnamed(name, data, size);
    // O_EXCL makes a name that already exists fail instead of being overwritten.
    Descriptor file(openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
    if (!file.IsOpen() || !WriteAll(file.Get(), data, size) || file.Close() != 0)
        return Failure(name);
    return {};
}

} // namespace unzfloor
