// Writing below the base folder and nowhere else.
//
// Folders are walked one component at a time and never through a link: a
// parent folder that is a symbolic link or a junction (made by an earlier
// entry, or planted there) is refused, not followed.  Files are written to
// a temporary file in their destination folder and put in place only when
// complete, replacing an older file of the name in one step; the temporary
// files a killed run left in a folder go when a file is next written there.
//
// One file per platform: output_tree_posix.cpp (descriptors and the *at
// calls), output_tree_win32.cpp (wide-character paths, long ones too).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unz {

// An open folder below the base; the tree keeps it open.
struct OutputFolder;

enum class Existing { None, File, Folder };

class OutputTree {
public:
    OutputTree();
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // False (with `why`) when the base folder can't be made or opened.
    bool Open(const std::string& baseFolder, std::string& why);

    // The free bytes where the base folder lives; false when unknown.
    bool FreeBytes(uint64_t& free) const;

    // Whether the system can write every component as itself (Windows
    // refuses some names that other systems take); `why` when not.
    static bool Writable(const std::vector<std::string>& components, std::string& why);

    // Whether symbolic link entries are made as links here.
    static bool MakesLinks();

    // The folder for these components (all but the last are folders; with
    // `wholePath` all of them), created where missing.  Null and `why` when
    // a component is a link or a file, or can't be made.
    const OutputFolder* Folder(const std::vector<std::string>& components, bool wholePath, std::string& why);

    // What the name `leaf` is in `folder`, never following a link (a link
    // counts as a file); `mtime` is its modification time.
    Existing Probe(const OutputFolder& folder, const std::string& leaf, int64_t& mtime) const;

    // Whether a link in the folder `folder` (components below the base)
    // pointing at `target` stays inside the base folder when followed, now
    // and whatever later entries add.  Links already on disk are followed
    // as the system would follow them; a ".." may only climb out of a real
    // folder, since a name that is not one yet could become a link later.
    bool LinkStaysInside(const std::vector<std::string>& folder, const std::string& target) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A file being written: a hidden temporary name in its folder (held against
// other runs while it is written) until Commit puts it over the final name.
// Destroyed uncommitted, it is removed.
class PendingFile {
public:
    PendingFile(const OutputFolder& folder, std::string finalName);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Makes the temporary file, for a file of Unix mode `mode`.
    bool Create(uint32_t mode, std::string& why);
    // Writes all; false with `why`.
    bool Write(const uint8_t* data, size_t n, std::string& why);
    // The file's `size` bytes reserved on disk, before a large entry is
    // decoded: a full disk shows here, before any decoding.  The file is
    // that long until Cut.  False when the system can't (the file is then
    // written as usual) or, with DiskFull() and `why`, when the space is
    // not there.
    bool Reserve(uint64_t size, std::string& why);
    // Reserved and mapped for writing, to decode a whole entry in place.
    // Null as Reserve fails, or when the system can't map it: reserving
    // first means a full disk never shows as a fault while the mapping is
    // written.
    uint8_t* Map(uint64_t size, std::string& why);
    // The mapping is done with: the file keeps its first `length` bytes.
    void Mapped(uint64_t length);
    // The mapping is given up and the file emptied, to be written as usual.
    void Unmap();
    // The file keeps its first `length` bytes (after Reserve).
    void Cut(uint64_t length);
    // Sets the Unix mode (where the system has one) and the time, and puts
    // the file in place.
    bool Commit(uint32_t mode, int64_t mtime, std::string& why);
    // A symbolic link in place of a file (only where MakesLinks()).
    bool CommitLink(const std::string& target, std::string& why);
    // The last failure was a full disk (or quota).
    bool DiskFull() const { return diskFull_; }

    struct State;

private:
    std::unique_ptr<State> state_;
    bool diskFull_ = false;
};

} // namespace unz
