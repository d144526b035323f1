// Writing below the base folder and nowhere else.
//
// Folders are walked one component at a time with O_NOFOLLOW, so a parent
// folder that is a symbolic link (made by an earlier entry, or planted
// there) is never followed.  Files are written to a temporary file in their
// destination folder and renamed into place only when complete; the
// temporary files a killed run left in a folder go when a file is next
// written there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace unz {

class OutputTree {
public:
    // False (with `why`) when the base folder can't be opened.
    bool Open(const std::string& baseFolder, std::string& why);
    ~OutputTree();

    // The folder for these components (all but the last are folders; with
    // `wholePath` all of them), created where missing.  -1 and `why` when a
    // component is a link or a file, or can't be made.
    int Folder(const std::vector<std::string>& components, bool wholePath, std::string& why);

    // Whether a link in the folder `folder` (components below the base)
    // pointing at `target` stays inside the base folder when followed, now
    // and whatever later entries add.  Links already on disk are followed
    // as the system would follow them; a ".." may only climb out of a real
    // folder, since a name that is not one yet could become a link later.
    bool LinkStaysInside(const std::vector<std::string>& folder, const std::string& target) const;

private:
    int base_ = -1;
    std::map<std::string, int> cache_;  // folder path -> open descriptor
    std::set<std::string> swept_;        // folders cleared of stale temporary files
};

// A file being written: a hidden temporary name in its folder (locked while
// it is written) until Commit renames it over the final name.  Destroyed
// uncommitted, it is removed.
class PendingFile {
public:
    PendingFile(int folder, std::string finalName);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool Create(std::string& why);
    // Writes all; false with `why` (errno kept in Errno()).
    bool Write(const uint8_t* data, size_t n, std::string& why);
    // Sets mode and time, renames into place.
    bool Commit(mode_t mode, time_t mtime, std::string& why);
    // A symbolic link in place of a file.
    bool CommitLink(const std::string& target, std::string& why);
    int Errno() const { return errno_; }

private:
    int folder_;
    std::string final_, temp_;
    int fd_ = -1;
    bool committed_ = false;
    int errno_ = 0;
};

} // namespace unz
