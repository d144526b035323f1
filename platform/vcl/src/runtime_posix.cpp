// Files, folders and file handles on POSIX.
#include "platform.h"
#include "vcl/sysutils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace vcl {

namespace platform {

std::string ProgramPath()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

bool IsPathDelimiter(char c)
{
    return c == PathDelim;
}

bool EndsFolderPart(char c)
{
    return c == PathDelim;
}

std::string LastErrorMessage()
{
    return std::strerror(errno);
}

std::optional<std::string> ModuleString(int)
{
    // With nothing found here, LoadResString goes on to the registered table.
    return std::nullopt;
}

} // namespace platform

void LoadProgramCommandLine(int argc, const char* const* argv)
{
    SetCommandLine(argc, argv);
}

bool FileExists(const std::string& name)
{
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone doesn't count as existing.
    // Whatever isn't a directory counts as a file, devices included.
    return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& name)
{
    struct stat st;
    return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& dir)
{
    if (dir.empty())
        throw EInOutError("Unable to create directory", 0);
    std::string path = dir;
    // Stops at one character so that "/" stays the root instead of becoming empty.
    while (path.size() > 1 && path.back() == PathDelim)
        path.pop_back();
    if (DirectoryExists(path))
        return true;
    const size_t slash = path.rfind(PathDelim);
    // Parents are made first: for "/a/b/c" with only "/a" there, the inner call makes "/a/b" and
    // this one adds "c". The test slash > 0 keeps "/a" from recursing with an empty path, which
    // would throw.
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(path.substr(0, slash)))
        return false;
    // mkdir also fails when another process made the folder after the check above; the second look
    // turns that into success.
    return mkdir(path.c_str(), 0777) == 0 || DirectoryExists(path);
}

bool DeleteFile(const std::string& name)
{
    // The check keeps directories out and makes a missing file return false.
    return FileExists(name) && unlink(name.c_str()) == 0;
}

void ChDir(const std::string& dir)
{
    if (chdir(dir.c_str()) != 0) {
        // Kept at once, because building the message may itself change errno.
        const int e = errno;
        throw EInOutError("I/O error " + std::to_string(e) + ": " + std::strerror(e), e);
    }
}

std::string GetCurrentDir()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string ExpandFileName(const std::string& name)
{
    if (name.empty())
        return name;
    // The path is worked out as text alone, without resolving links or asking whether it exists.
    // From "/home/u", the name "../x/./y" becomes "/home/u/../x/./y" and then "/home/x/y".
    const std::string full = name[0] == PathDelim ? name : IncludeTrailingPathDelimiter(GetCurrentDir()) + name;
    std::vector<std::string> parts;
    size_t start = 0;
    // start equal to the size still gives one last, empty part; after it start is size + 1 and the
    // loop ends.
    while (start <= full.size()) {
        size_t end = full.find(PathDelim, start);
        if (end == std::string::npos)
            end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += PathDelim + p;
    // No parts left means the root, which needs its delimiter. Otherwise a trailing delimiter is
    // kept if the name had one.
    if (out.empty() || (full.back() == PathDelim && !parts.empty()))
        out += PathDelim;
    return out;
}

int FileOpen(const std::string& name, unsigned mode)
{
    static const int access[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // The low two bits index the table above, which has three entries, so 3 must be turned away
    // first.
    if ((mode & 3) > 2)
        return -1;
    const int fd = open(name.c_str(), access[mode & 3] | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Sharing through advisory locks: exclusive for "no other opener",
    // shared for "others may read".
    const unsigned share = mode & 0xF0;
    int lock = 0;
    if (share == fmShareCompat || share == fmShareExclusive)
        lock = LOCK_EX;
    else if (share == fmShareDenyWrite)
        lock = LOCK_SH;
    // LOCK_NB makes a conflicting lock fail at once instead of waiting for the other holder. The
    // lock goes with the descriptor when FileClose closes it; the remaining share modes take none.
    if (lock && flock(fd, lock | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int FileCreate(const std::string& name)
{
    return open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int32_t FileSeek(int handle, int32_t offset, int origin)
{
    // The cast picks the 64-bit overload; without it this function would call itself without end.
    const int64_t r = FileSeek(handle, int64_t(offset), origin);
    // Keeps the low 32 bits, so a failure stays -1, but a position of 3000000000 reads as
    // -1294967296. Files past 2 GB need the 64-bit overload.
    return int32_t(uint32_t(uint64_t(r)));
}

int64_t FileSeek(int handle, int64_t offset, int origin)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (handle < 0 || origin < 0 || origin > 2)
        return -1;
    return lseek(handle, off_t(offset), whence[origin]);
}

int FileRead(int handle, void* buffer, int count)
{
    if (count <= 0)
        return 0;
    ssize_t n;
    // A signal can interrupt the call before anything is transferred; it is then simply repeated.
    // The result may be less than count, 0 means the end of the file and -1 an error.
    do
        n = read(handle, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return int(n);
}

int FileWrite(int handle, const void* buffer, int count)
{
    if (count <= 0)
        return 0;
    ssize_t n;
    do
        n = write(handle, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    // May be fewer bytes than asked for, so callers have to compare it with count.
    return int(n);
}

void FileClose(int handle)
{
    // Lets the -1 of a failed open be passed in without effect.
    if (handle >= 0)
        close(handle);
}

std::string ExtractFileDrive(const std::string& path)
{
    // //server/share
    if (path.size() > 2 && path[0] == PathDelim && path[1] == PathDelim) {
        // The search starts after the two leading delimiters: "//srv/share/dir" gives
        // "//srv/share", and a path that ends before the share's name or right after it comes back
        // whole.
        size_t pos = path.find(PathDelim, 2);
        if (pos == std::string::npos)
            return path;
        pos = path.find(PathDelim, pos + 1);
        return pos == std::string::npos ? path : path.substr(0, pos);
    }
    return {};
}

bool IsRelativePath(const std::string& path)
{
    return path.empty() || path[0] != PathDelim;
}

} // namespace vcl
