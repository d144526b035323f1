// The output tree on POSIX systems: folders held as descriptors, every
// step taken with the *at calls and O_NOFOLLOW, files locked with flock.
#include "output_tree.h"

#include "entry_names.h"
#include "folder_index.h"
#include "temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

namespace unz {

struct OutputFolder : FolderNode {
    int fd = -1;
    OutputTree::State* tree = nullptr;
    // Made by this batch: only the names known to be taken can be in the
    // way, and they are known without asking the system: what the batch put
    // there, and what another program did, once a file met it.
    bool fresh = false;
    mutable std::unordered_set<std::string> taken;
    FileIdentity identity{}; // the folder first opened, to know it again
    // What a file made here takes from the folder, once asked (FilesTake).
    mutable std::optional<std::string> filesTake;

    bool Held() const { return fd >= 0; }

    void Close()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

struct OutputTree::State {
    explicit State(size_t mostOpen) : folders(mostOpen) {}

    OutputFolder root;
    int mask = -1; // the process's umask when the batch began; -1 unknown
    std::optional<FileIdentity> protectedFile;
    FolderIndex<OutputFolder> folders;
    std::atomic<bool> unnamedFiles{false}; // WriteUnnamed can make files here

    // Opens `folder`, making it when missing, from its parent, held open.
    Result Open(OutputFolder& folder);
    // Out of descriptors: lets go of every folder but `keep`.  False when
    // none was held, so trying again is no use.
    bool LetFoldersGo(const OutputFolder* keep);
};

struct PendingFile::State {
    const OutputFolder* owner;
    int folder;
    int createdMode = -1; // the mode the file was made with, when known
    std::string final, temp;
    int fd = -1;
    bool unnamed = false;  // no name yet, not even a temporary one
    bool finished = false; // mode and time set
    bool committed = false;
    int cutError = 0; // the file could not be cut to its length: it fails to commit
    void* map = nullptr;
    size_t mapSize = 0;

    void Unmap()
    {
        if (map)
            munmap(map, mapSize);
        map = nullptr;
    }
};

namespace {

// The umask, without changing it (another thread may be making files):
// Linux shows it in /proc.  -1 when it can't be known.
int CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    int mask = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &mask) == 1)
            break;
    std::fclose(status);
    return mask;
}

bool IsDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// The bytes the file system `fs` describes still has for this user.
uint64_t FreeBytesOf(const struct statvfs& fs)
{
    return uint64_t(fs.f_bavail) * fs.f_frsize;
}

// Whether files (inodes) have run out on the file system `fs` describes.
bool NoFilesLeft(const struct statvfs& fs)
{
    return fs.f_files > 0 && fs.f_favail == 0;
}

// The failure of `doing` with the system's `error`, on the file system `fs`
// describes (when known): out of files is told apart from out of bytes.
Result FailureOn(Doing doing, int error, const struct statvfs* fs, std::string detail = {})
{
    const Fault fault = error == ENOSPC && fs && NoFilesLeft(*fs) ? Fault::NoFilesLeft
                        : IsDiskFull(error)                       ? Fault::NoRoom
                                                                  : Fault::Refused;
    return Failure(fault, doing, error, std::move(detail));
}

// ... met in the open folder `folder`.
Result FailureIn(Doing doing, int error, int folder, std::string detail = {})
{
    struct statvfs fs;
    return FailureOn(doing, error, fstatvfs(folder, &fs) == 0 ? &fs : nullptr, std::move(detail));
}

// ... met in the folder at `path`.
Result FailureAt(Doing doing, int error, const std::string& path, std::string detail = {})
{
    struct statvfs fs;
    return FailureOn(doing, error, statvfs(path.c_str(), &fs) == 0 ? &fs : nullptr, std::move(detail));
}

// The folder holding `path`.
std::string ParentOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Puts `from` under the name `to` in `folder`; 0 or the error.  Without
// `replace` an existing name is never taken over (EEXIST).
int PlaceName(int folder, const char* from, const char* to, Replace replace)
{
    if (replace == Replace::Yes)
        return renameat(folder, from, folder, to) == 0 ? 0 : errno;
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link takes only a free name.
    if (linkat(folder, from, folder, to, 0) != 0)
        return errno;
    unlinkat(folder, from, 0);
    return 0;
}

// A file created a moment ago may not be locked by its writer yet.
constexpr time_t kFreshSeconds = 5;

// Removes from the open folder the temporary files that no running
// extraction holds: the writer's lock goes with its process.
void RemoveStaleTempFiles(int folder)
{
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = fdopendir(listing);
    if (!dir) {
        close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir))
        if (IsTempName(d->d_name))
            names.emplace_back(d->d_name);
    closedir(dir);

    for (const std::string& name : names) {
        const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        const bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                           (st.st_size > 0 || st.st_mtime + kFreshSeconds < time(nullptr)) &&
                           flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Removed while the lock is held, so no writer can take it over.
        if (stale)
            unlinkat(folder, name.c_str(), 0);
        close(fd);
    }
}

// Made with its final mode where the umask leaves it alone, so most files
// need no change of mode; writable by its owner meanwhile.
mode_t CreateMode(uint32_t mode)
{
    return mode_t(mode & 0777) | 0600;
}

// `f` was opened with `createMode`: what the umask left of it, when known.
void Opened(PendingFile::State& f, mode_t createMode)
{
    const int mask = f.owner->tree->mask;
    if (mask >= 0)
        f.createdMode = int(createMode & ~mode_t(mask));
}

void SetModeAndTime(PendingFile::State& f, uint32_t mode, int64_t mtime)
{
    if (f.createdMode != int(mode & 0777))
        fchmod(f.fd, mode_t(mode));
    const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
    futimens(f.fd, times);
    f.finished = true;
}

// What a file made in `folder` takes from it, as bytes to compare: its
// group (a set-group-ID folder's own, else the process's) and the
// folder's default ACL.  Empty when that can't be told.
const std::string& FilesTake(const OutputFolder& folder)
{
    if (folder.filesTake)
        return *folder.filesTake;
    std::string taken;
    struct stat st;
    constexpr const char* kDefaultAcl = "system.posix_acl_default";
    const ssize_t size = fgetxattr(folder.fd, kDefaultAcl, nullptr, 0);
    if (fstat(folder.fd, &st) == 0 && (size >= 0 || errno == ENODATA || errno == ENOTSUP)) {
        const gid_t group = (st.st_mode & S_ISGID) ? st.st_gid : getegid();
        std::string acl(size_t(std::max<ssize_t>(size, 0)), '\0');
        if (size <= 0 || fgetxattr(folder.fd, kDefaultAcl, acl.data(), acl.size()) == size)
            taken = std::string(reinterpret_cast<const char*>(&group), sizeof group) + acl;
    }
    return *(folder.filesTake = std::move(taken));
}

// Whether a file made in the base folder, as the files written ahead
// are, is what one made in `folder` would be.
bool TakesAsTheBase(const OutputFolder& folder)
{
    const OutputFolder& base = folder.tree->root;
    if (&folder == &base)
        return true;
    const std::string& here = FilesTake(folder);
    return !here.empty() && here == FilesTake(base);
}

// The file keeps its first `length` bytes; when the system can't cut it,
// it is never put in place longer than what was written.
void CutTo(PendingFile::State& f, uint64_t length)
{
    if (ftruncate(f.fd, off_t(length)) != 0 && f.cutError == 0)
        f.cutError = errno;
}

// Whether linking an unnamed file failed because of where it is, not
// what is there: it then goes in as a named one.
bool CannotLinkHere(int error)
{
    return error == EXDEV || error == EPERM || error == ENOENT || error == EOPNOTSUPP;
}

// How many more descriptors this process may open: its soft limit less
// those it holds; 0 when it has no limit or it can't be known.
size_t DescriptorsLeft()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    size_t held = 0;
    if (DIR* open = opendir("/proc/self/fd")) {
        while (const dirent* d = readdir(open))
            held += d->d_name[0] != '.';
        closedir(open);
    }
    return limit.rlim_cur > held ? size_t(limit.rlim_cur - held) : 1;
}

// A quarter of the descriptors still free each for the folders held open
// and the files written ahead, the rest left to the batch and its caller;
// within these bounds.
size_t DescriptorShare(size_t most)
{
    const size_t free = DescriptorsLeft();
    return free == 0 ? most : std::clamp<size_t>(free / 4, 2, most);
}

bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

} // namespace

Result OutputTree::State::Open(OutputFolder& folder)
{
    const int parent = static_cast<const OutputFolder*>(folder.parent)->fd;
    const char* name = folder.name.c_str();
    auto open = [&] { return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
    int fd = open();
    if (fd < 0 && OutOfDescriptors(errno) && LetFoldersGo(static_cast<const OutputFolder*>(folder.parent)))
        fd = open();
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        if (mkdirat(parent, name, 0777) == 0) {
            static_cast<const OutputFolder*>(folder.parent)->taken.insert(folder.name);
            created = true;
        } else if (errno != EEXIST) {
            const int error = errno;
            return FailureIn(Doing::CreatingFolder, error, parent, PathBelowBase(folder));
        }
        fd = open();
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            return Failure(Fault::NotAFolder, Doing::OpeningFolder, error, PathBelowBase(folder));
        }
        return FailureIn(Doing::OpeningFolder, error, parent, PathBelowBase(folder));
    }
    // Met again after it was let go: what the batch knew of it holds only
    // if it is the same folder.
    struct stat st;
    const FileIdentity identity =
        fstat(fd, &st) == 0 ? FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)} : FileIdentity{};
    if (created) {
        folder.fresh = folder.swept = true; // new: nothing left behind in it
    } else if (!(identity == folder.identity)) {
        folder.fresh = folder.swept = false;
        folder.taken.clear();
        folder.filesTake.reset();
    }
    folder.identity = identity;
    folder.fd = fd;
    folder.tree = this;
    return {};
}

bool OutputTree::State::LetFoldersGo(const OutputFolder* keep)
{
    const size_t before = folders.HeldCount();
    folders.CloseAllBut(keep);
    return folders.HeldCount() < before;
}

size_t OutputTree::MostFilesAhead(size_t most)
{
    return DescriptorShare(most);
}

OutputTree::OutputTree() : state_(std::make_unique<State>(DescriptorShare(512)))
{
    state_->root.tree = state_.get();
}

OutputTree::~OutputTree()
{
    state_->root.Close(); // the index lets go of the others
}

Result OutputTree::Open(const std::string& baseFolder)
{
    const std::string base = baseFolder.empty() ? "." : baseFolder;
    // A missing base folder is made, with its missing parents: the caller
    // chose it.  One refused for want of room is remembered.
    int full = 0;
    std::string fullPath;
    auto make = [&](const std::string& path) {
        const bool made = mkdir(path.c_str(), 0777) == 0;
        if (!made && IsDiskFull(errno) && full == 0) {
            full = errno;
            fullPath = path;
        }
        return made;
    };
    for (size_t pos = base.find('/', 1); pos != std::string::npos; pos = base.find('/', pos + 1))
        make(base.substr(0, pos));
    state_->root.fresh = make(base);
    state_->mask = CurrentUmask();
    state_->root.fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    state_->unnamedFiles = true; // until the file system says otherwise
    if (state_->root.fd >= 0)
        return {};
    if (full != 0) {
        return FailureAt(Doing::CreatingFolder, full, ParentOf(fullPath), baseFolder);
    }
    return Failure(Fault::Refused, Doing::OpeningFolder, errno, baseFolder);
}

void OutputTree::Protect(const FileIdentity& file)
{
    state_->protectedFile = file;
}

bool OutputTree::FreeBytes(uint64_t& free) const
{
    struct statvfs fs;
    if (fstatvfs(state_->root.fd, &fs) != 0)
        return false;
    free = FreeBytesOf(fs);
    return true;
}

bool OutputTree::FreeFiles(uint64_t& free) const
{
    struct statvfs fs;
    if (fstatvfs(state_->root.fd, &fs) != 0 || fs.f_files == 0)
        return false;
    free = uint64_t(fs.f_favail);
    return true;
}

NameProblem OutputTree::Unwritable(const std::vector<std::string>&, std::string&)
{
    return NameProblem::None; // any byte but '/' and NUL, which never reach here
}

bool OutputTree::MakesLinks()
{
    return true;
}

Existing OutputTree::Probe(const OutputFolder& folder, const std::string& leaf, int64_t& mtime) const
{
    if (folder.fresh && !folder.taken.count(leaf))
        return Existing::None;
    struct stat st;
    if (fstatat(folder.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Existing::None;
    mtime = st.st_mtime;
    if (state_->protectedFile == FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)})
        return Existing::Protected;
    return S_ISDIR(st.st_mode) ? Existing::Folder : Existing::File;
}

Result OutputTree::Folder(const std::vector<std::string>& components, bool wholePath, const OutputFolder*& folder)
{
    State& s = *state_;
    OutputFolder* at = nullptr;
    Result found = s.folders.Walk(
        s.root, components, wholePath, [&](OutputFolder& f) { return s.Open(f); },
        [](OutputFolder& f) { RemoveStaleTempFiles(f.fd); }, at);
    if (found.Ok())
        folder = at;
    return found;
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
        const bool exists = fstatat(state_->root.fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return false;
            char buffer[4096];
            const ssize_t n = readlinkat(state_->root.fd, path.c_str(), buffer, sizeof buffer);
            if (n <= 0 || size_t(n) >= sizeof buffer || buffer[0] == '/' || buffer[0] == '\\')
                return false;
            std::vector<std::string> more = SplitComponents(std::string(buffer, size_t(n)));
            todo.insert(todo.end(), more.rbegin(), more.rend());
            continue;
        }
        if (real == at.size() && exists && S_ISDIR(st.st_mode))
            ++real;
        at.push_back(part);
    }
    return true;
}

std::unique_ptr<PendingFile> OutputTree::WriteUnnamed(uint32_t mode, int64_t mtime, const uint8_t* data, size_t n) const
{
    if (!state_->unnamedFiles.load(std::memory_order_relaxed))
        return nullptr;
    auto file = std::make_unique<PendingFile>(state_->root, std::string());
    PendingFile::State& f = *file->state_;
    const mode_t createMode = CreateMode(mode);
    f.fd = openat(f.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, createMode);
    if (f.fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            state_->unnamedFiles = false; // not on this file system
        return nullptr;
    }
    f.unnamed = true;
    Opened(f, createMode);
    if (!file->Write(data, n).Ok())
        return nullptr;
    SetModeAndTime(f, mode, mtime);
    return file;
}

PendingFile::PendingFile(const OutputFolder& folder, std::string finalName) : state_(std::make_unique<State>())
{
    Aim(folder, std::move(finalName));
}

void PendingFile::Aim(const OutputFolder& folder, std::string finalName)
{
    state_->owner = &folder;
    state_->folder = folder.fd;
    state_->final = std::move(finalName);
}

PendingFile::~PendingFile()
{
    State& f = *state_;
    f.Unmap();
    if (f.fd >= 0)
        close(f.fd);
    if (!f.committed && !f.temp.empty())
        unlinkat(f.folder, f.temp.c_str(), 0);
}

Result PendingFile::Create(uint32_t mode)
{
    State& f = *state_;
    const mode_t createMode = CreateMode(mode);
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string name = MakeTempName();
        f.fd = openat(f.folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      createMode); // RDWR: mapped too
        if (f.fd >= 0) {
            f.temp = name;
            Opened(f, createMode);
            // Held until the file is closed: a later run sees it is in use.
            flock(f.fd, LOCK_EX);
            return {};
        }
        if (OutOfDescriptors(errno) && f.owner->tree->LetFoldersGo(f.owner))
            continue;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    return FailureIn(Doing::CreatingFile, error, f.folder);
}

Result PendingFile::Write(const uint8_t* data, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(state_->fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            return FailureIn(Doing::Writing, error, state_->folder);
        }
        data += w;
        n -= size_t(w);
    }
    return {};
}

Result PendingFile::Reserve(uint64_t size)
{
    State& f = *state_;
    const int error = size ? posix_fallocate(f.fd, 0, off_t(size)) : 0;
    if (error != 0) {
        CutTo(f, 0);
        return FailureIn(Doing::Writing, error, f.folder);
    }
    return {};
}

Result PendingFile::CheckRoom(uint64_t size) const
{
    struct statvfs fs;
    if (fstatvfs(state_->folder, &fs) != 0)
        return Failure(Fault::Refused, Doing::Writing, errno);
    if (FreeBytesOf(fs) >= size)
        return {};
    return FailureOn(Doing::Writing, ENOSPC, &fs);
}

Result PendingFile::Map(uint64_t size, uint8_t*& map)
{
    State& f = *state_;
    map = nullptr;
    if (size == 0 || size > SIZE_MAX / 2)
        return Failure(Fault::Refused, Doing::Writing);
    if (Result reserved = Reserve(size); !reserved.Ok())
        return reserved;
    void* mapped = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, f.fd, 0);
    if (mapped == MAP_FAILED) {
        const int error = errno;
        CutTo(f, 0);
        return Failure(Fault::Refused, Doing::Writing, error);
    }
    f.map = mapped;
    f.mapSize = size_t(size);
    map = static_cast<uint8_t*>(mapped);
    return {};
}

void PendingFile::Mapped(uint64_t length)
{
    state_->Unmap();
    Cut(length);
}

void PendingFile::Unmap()
{
    state_->Unmap();
    Cut(0);
}

void PendingFile::Cut(uint64_t length)
{
    struct stat st;
    if (fstat(state_->fd, &st) == 0 && uint64_t(st.st_size) != length)
        CutTo(*state_, length);
}

namespace {

// Gives the written file (or link) its final name, replacing only what
// `replace` allows; a name that appeared meanwhile is NameTaken.
Result Place(PendingFile::State& f, Replace replace, Doing doing)
{
    const int error = PlaceName(f.folder, f.temp.c_str(), f.final.c_str(), replace);
    if (error == EEXIST) {
        f.owner->taken.insert(f.final);
        return Failure(Fault::NameTaken, doing, error, f.final);
    }
    if (error != 0) {
        return FailureIn(doing, error, f.folder);
    }
    f.committed = true;
    f.owner->taken.insert(f.final);
    return {};
}

// Links the open unnamed file `fd` as `name` in `folder`: by the
// descriptor itself where the system allows it (Linux 6.10 on, or with
// the capability), else through its name in /proc.  0 or the error.
int LinkDescriptor(int fd, int folder, const char* name)
{
    static std::atomic<bool> byDescriptor{true};
    if (byDescriptor.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM)
            return errno;
        byDescriptor = false;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives an unnamed file its name: straight to it
// when nothing may be replaced (committed then), else a temporary name,
// held as a written file's is, that goes in place as one.  0 or the error.
int LinkUnnamed(PendingFile::State& f, Replace replace)
{
    if (replace == Replace::No) {
        if (const int error = LinkDescriptor(f.fd, f.folder, f.final.c_str()))
            return error;
        f.unnamed = false;
        f.committed = true;
        return 0;
    }
    flock(f.fd, LOCK_EX);
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string name = MakeTempName();
        const int error = LinkDescriptor(f.fd, f.folder, name.c_str());
        if (error == 0) {
            f.temp = name;
            f.unnamed = false;
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// An unnamed file that can't be linked into its folder (on another file
// system than the base): its bytes go into a file made there as any other.
Result MoveInto(PendingFile& file, PendingFile::State& f, uint32_t mode, int64_t mtime, Replace replace)
{
    const int unnamed = f.fd;
    f.fd = -1;
    f.unnamed = false;
    f.finished = false;
    Result result = file.Create(mode);
    std::vector<uint8_t> piece(1u << 16);
    for (off_t at = 0; result.Ok();) {
        const ssize_t got = pread(unnamed, piece.data(), piece.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            result = FailureIn(Doing::Writing, error, f.folder);
        }
        if (got <= 0)
            break;
        result = file.Write(piece.data(), size_t(got));
        at += got;
    }
    close(unnamed);
    return result.Ok() ? file.Commit(mode, mtime, replace) : result;
}

} // namespace

Result PendingFile::Commit(uint32_t mode, int64_t mtime, Replace replace)
{
    State& f = *state_;
    if (f.cutError != 0)
        return FailureIn(Doing::Writing, f.cutError, f.folder);
    // Finished once: a second call only tries the name again.
    if (!f.finished)
        SetModeAndTime(f, mode, mtime);
    // Made in the base folder, it would keep what the base gives its files
    // (a group, an ACL) in a folder that gives others: there it is made
    // anew.
    if (f.unnamed && !TakesAsTheBase(*f.owner))
        return MoveInto(*this, f, mode, mtime, replace);
    if (f.unnamed) {
        const int error = LinkUnnamed(f, replace);
        if (error == EEXIST) {
            f.owner->taken.insert(f.final);
            return Failure(Fault::NameTaken, Doing::Placing, error, f.final);
        }
        if (CannotLinkHere(error))
            return MoveInto(*this, f, mode, mtime, replace);
        if (error != 0) {
            return FailureIn(Doing::Placing, error, f.folder);
        }
    }
    if (f.fd >= 0) {
        const int closed = close(f.fd);
        f.fd = -1;
        if (closed != 0) {
            const int error = errno;
            if (f.committed) // linked to its name already: taken back
                unlinkat(f.folder, f.final.c_str(), 0);
            f.committed = false;
            return FailureIn(Doing::Writing, error, f.folder);
        }
    }
    if (!f.committed)
        return Place(f, replace, Doing::Placing);
    f.owner->taken.insert(f.final);
    return {};
}

Result PendingFile::CommitLink(const std::string& target, Replace replace)
{
    State& f = *state_;
    if (f.fd >= 0) {
        close(f.fd);
        f.fd = -1;
    }
    unlinkat(f.folder, f.temp.c_str(), 0);
    if (symlinkat(target.c_str(), f.folder, f.temp.c_str()) != 0) {
        const int error = errno;
        return FailureIn(Doing::Linking, error, f.folder);
    }
    return Place(f, replace, Doing::Linking);
}

bool PendingFile::ReadBack(uint64_t offset, uint8_t* data, size_t n) const
{
    while (n > 0) {
        const ssize_t r = pread(state_->fd, data, n, off_t(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        data += r, n -= size_t(r), offset += uint64_t(r);
    }
    return true;
}

} // namespace unz
