#include "plain_writing.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unzfloor {
namespace {

constexpr mode_t kFileMode = 0666;   // less the umask, as any plain create
constexpr mode_t kFolderMode = 0777; // likewise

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
    fd_ = -1;
    return result;
}

WriteResult PlainTree::MakeFolders(const std::string& path)
{
    if (path.empty() || made_.count(path))
        return {};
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

WriteResult PlainTree::WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
    WriteResult folders = MakeFolders(Parent(name));
    if (folders.status != WriteStatus::Written)
        return folders;
    Descriptor file(openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
    if (!file.IsOpen() || !WriteAll(file.Get(), data, size) || file.Close() != 0)
        return Failure(name);
    return {};
}

} // namespace unzfloor
