/*
 * Creates folders, files and links below one base folder, working from open descriptors.
 * OutputTree::Folder turns path components into a folder descriptor, and a PendingFile works
 * inside such a folder: Create, then Write as often as needed, then Commit, or CommitLink for a
 * link. The data sits under a temporary name until a rename gives it the final one, and the
 * destructor removes what was not committed. The tree keeps folder descriptors open between calls
 * and remembers which folders need no more clearing of old temporary files.
 */
#include "output_tree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "entry_names.h"
#include "temp_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace unz {

bool OutputTree::Open(const std::string& baseFolder, std::string& why)
{
    const std::string base = baseFolder.empty() ? "." : baseFolder;
    // A missing base folder is made, with its missing parents: the caller
    // chose it.
    for (size_t pos = base.find('/', 1); pos != std::string::npos; pos = base.find('/', pos + 1))
        mkdir(base.substr(0, pos).c_str(), 0777);
    // For "a/b/c" the loop has tried "a" and "a/b", and this tries the whole path. Failures are
    // ignored because a folder that exists fails too; the open below is the real test.
    mkdir(base.c_str(), 0777);
    base_ = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_ < 0)
        why = "cannot open the folder \"" + baseFolder + "\": " + std::strerror(errno);
    return base_ >= 0;
}

OutputTree::~OutputTree()
{
    for (auto& [path, fd] : cache_)
        close(fd);
    if (base_ >= 0)
        close(base_);
}

// The descriptor returned stays owned by the tree: the caller must not close it, and a later call
// that empties the cache closes it.
int OutputTree::Folder(const std::vector<std::string>& components, bool wholePath, std::string& why)
{
    // For a/b/c this is 2, or 3 with wholePath. Without wholePath the list must not be empty,
    // since 0 - 1 would wrap.
    const size_t depth = wholePath ? components.size() : components.size() - 1;
    int fd = base_;
    std::string path;
    for (size_t i = 0; i < depth; ++i) {
        path += '/';
        path += components[i];
        auto it = cache_.find(path);
        if (it != cache_.end()) {
            fd = it->second;
            continue;
        }
        int next = openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (mkdirat(fd, components[i].c_str(), 0777) == 0)
                swept_.insert(path); // new: nothing left behind in it
            else if (errno != EEXIST) {
                why = "cannot create the folder \"" + path.substr(1) + "\": " + std::strerror(errno);
                return -1;
            }
            // After EEXIST something else has taken the name since the first try; opening without
            // following links tells whether it is a real folder.
            next = openat(fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            why = (errno == ELOOP || errno == ENOTDIR)
                      ? "\"" + path.substr(1) + "\" is a symbolic link or a file, not a folder"
                      : "cannot open the folder \"" + path.substr(1) + "\": " + std::strerror(errno);
            return -1;
        }
        // The folder just opened is not in the map yet, so it survives the clearing and the walk
        // goes on from it.
        if (cache_.size() >= 512) { // keep the descriptors few
            for (auto& [p, d] : cache_)
                close(d);
            cache_.clear();
        }
        cache_[path] = next;
        fd = next;
    }
    if (!wholePath && swept_.insert(path).second)
        RemoveStaleTempFiles(fd);
    return fd;
}

bool OutputTree::LinkStaysInside(const std::vector<std::string>& folder, const std::string& target) const
{
    if (target.empty() || target[0] == '/' || target[0] == '\\' || target.find('\0') != std::string::npos)
        return false;
    constexpr int kMaxLinks = 40; // as the system gives up on a loop
    int links = 0;
    // Where the walk is: real folders below the base (the first `real`
    // names), then names that are not real folders, or not yet.
    std::vector<std::string> at = folder;
    size_t real = folder.size();
    std::vector<std::string> todo = SplitComponents(target);
    std::reverse(todo.begin(), todo.end()); // taken from the back
    while (!todo.empty()) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        if (part == "..") {
            // From folder "a", "../b" passes, "../../b" fails on the empty list, and "new/../b"
            // fails while "new" does not exist: real stays 1 with two names in the list.
            if (at.empty() || real < at.size())
                return false;
            at.pop_back();
            real = at.size();
            continue;
        }
        std::string path = ".";
        for (const std::string& p : at)
            path += "/" + p;
        path += "/" + part;
        struct stat st;
        const bool exists = fstatat(base_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return false;
            char buffer[4096];
            const ssize_t n = readlinkat(base_, path.c_str(), buffer, sizeof buffer);
            // A result that fills the buffer may have been cut short, so it is refused rather than
            // judged on part of the target.
            if (n <= 0 || size_t(n) >= sizeof buffer || buffer[0] == '/' || buffer[0] == '\\')
                return false;
            std::vector<std::string> more = SplitComponents(std::string(buffer, size_t(n)));
            // The link's target takes the place of its name: with x pointing to p/q, "x/r" goes on
            // as p, q, r from the same folder.
            todo.insert(todo.end(), more.rbegin(), more.rend());
            continue;
        }
        if (real == at.size() && exists && S_ISDIR(st.st_mode))
            ++real;
        at.push_back(part);
    }
    return true;
}

PendingFile::PendingFile(int folder, std::string finalName) : folder_(folder), final_(std::move(finalName))
{
}

PendingFile::~PendingFile()
{
    if (fd_ >= 0)
        close(fd_);
    if (!committed_ && !temp_.empty())
        unlinkat(folder_, temp_.c_str(), 0);
}

bool PendingFile::Create(std::string& why)
{
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string name = MakeTempName();
        fd_ = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temp_ = name;
            // Held until the file is closed: a later run sees it is in use.
            flock(fd_, LOCK_EX);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    errno_ = errno;
    why = std::string("cannot create a file: ") + std::strerror(errno);
    return false;
}

bool PendingFile::Write(const uint8_t* data, size_t n, std::string& why)
{
    while (n > 0) {
        const ssize_t w = write(fd_, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            errno_ = errno;
            why = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        data += w;
        n -= size_t(w);
    }
    return true;
}

bool PendingFile::Commit(mode_t mode, time_t mtime, std::string& why)
{
    // Mode and time are set after the last write, which would move the time again, and while the
    // descriptor is still open.
    fchmod(fd_, mode);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    futimens(fd_, times);
    // A write error may show only at close, so the rename waits for it; on failure the temporary
    // file is left to the destructor.
    if (close(fd_) != 0) {
        fd_ = -1;
        errno_ = errno;
        why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    fd_ = -1;
    if (renameat(folder_, temp_.c_str(), folder_, final_.c_str()) != 0) {
        errno_ = errno;
        why = std::string("cannot put the file in place: ") + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

bool PendingFile::CommitLink(const std::string& target, std::string& why)
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    // symlinkat fails on a name in use, so the temporary file goes first and the link takes over
    // its name, which Create must have set.
    unlinkat(folder_, temp_.c_str(), 0);
    if (symlinkat(target.c_str(), folder_, temp_.c_str()) != 0 ||
        renameat(folder_, temp_.c_str(), folder_, final_.c_str()) != 0) {
        errno_ = errno;
        why = std::string("cannot make the link: ") + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace unz
