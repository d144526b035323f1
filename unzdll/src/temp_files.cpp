#include "temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

namespace unz {

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kRandomLength = 12;
constexpr size_t kCheckLength = 4;
const std::string kPrefix = ".unz-";
const std::string kSuffix = ".part";

// FNV-1a of the random part, salted, written in base 36.
std::string Check(const std::string& random)
{
    uint32_t h = 2166136261u;
    for (char c : "unzdll temporary " + random) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    std::string check;
    for (size_t i = 0; i < kCheckLength; ++i, h /= 36)
        check += kDigits[h % 36];
    return check;
}

// A file created a moment ago may not be locked by its writer yet.
constexpr time_t kFreshSeconds = 5;

} // namespace

std::string MakeTempName()
{
    std::random_device rd;
    std::string random;
    for (size_t i = 0; i < kRandomLength; ++i)
        random += kDigits[rd() % 36];
    return kPrefix + random + "-" + Check(random) + kSuffix;
}

bool IsTempName(const std::string& name)
{
    const size_t length = kPrefix.size() + kRandomLength + 1 + kCheckLength + kSuffix.size();
    if (name.size() != length || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(length - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
        name[kPrefix.size() + kRandomLength] != '-')
        return false;
    const std::string random = name.substr(kPrefix.size(), kRandomLength);
    for (char c : random)
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z'))
            return false;
    return name.compare(kPrefix.size() + kRandomLength + 1, kCheckLength, Check(random)) == 0;
}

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

} // namespace unz
