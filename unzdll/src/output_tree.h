// Writing below the base folder and nowhere else.
//
// Folders are walked one component at a time and never through a link: a
// parent folder that is a symbolic link or a junction (made by an earlier
// entry, or planted there) is refused, not followed.  Files are written to
// a temporary file in their destination folder and put in place only when
// complete, replacing an older file of the name in one step, and only one
// the caller agreed to replace: a name that appeared meanwhile is never
// taken over.  The archive being read is never replaced.  The temporary
// files a killed run left in a folder go when a file is next written there.
//
// One file per platform: output_tree_posix.cpp (descriptors and the *at
// calls), output_tree_win32.cpp (wide-character paths, long ones too).
#pragma once

#include "entry_names.h"
#include "file_identity.h"
#include "unz_result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unz {

// An open folder below the base; the tree keeps it open.
struct OutputFolder;
class PendingFile;

enum class Existing {
    None,
    File,
    Folder,
    Protected, // the file the tree was told to protect (the archive being read)
};

// Whether a file put in place may replace an existing one of its name.
enum class Replace { No, Yes };

class OutputTree {
public:
    OutputTree();
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // Makes (with its missing parents) and opens the base folder.
    Result Open(const std::string& baseFolder);

    // The file that no name written is ever allowed to replace.
    void Protect(const FileIdentity& file);

    // The free bytes where the base folder lives; false when unknown.
    bool FreeBytes(uint64_t& free) const;
    // The files (inodes) that can still be made there; false when unknown
    // or not counted.
    bool FreeFiles(uint64_t& free) const;

    // Whether the system can write every component as itself (Windows
    // refuses some names that other systems take): the first problem, and
    // the component that has it.
    static NameProblem Unwritable(const std::vector<std::string>& components, std::string& component);

    // Whether symbolic link entries are made as links here.
    static bool MakesLinks();

    // How many files written ahead (WriteUnnamed) may be held open at
    // once, at most `most`: a share of what the process may open.
    static size_t MostFilesAhead(size_t most);

    // In `folder`, the folder for these components (all but the last are
    // folders; with `wholePath` all of them), created where missing.
    // NotAFolder when a component is a link or a file.
    Result Folder(const std::vector<std::string>& components, bool wholePath, const OutputFolder*& folder);

    // What the name `leaf` is in `folder`, never following a link (a link
    // counts as a file); `mtime` is its modification time.
    Existing Probe(const OutputFolder& folder, const std::string& leaf, int64_t& mtime) const;

    // Whether a link in the folder `folder` (components below the base)
    // pointing at `target` stays inside the base folder when followed, now
    // and whatever later entries add.  Links already on disk are followed
    // as the system would follow them; a ".." may only climb out of a real
    // folder, since a name that is not one yet could become a link later.
    bool LinkStaysInside(const std::vector<std::string>& folder, const std::string& target) const;

    // A file written whole before its name is known, by a thread decoding
    // ahead: it has no name at all until Commit gives it one (after Aim),
    // so a run that stops leaves nothing of it behind.  Made in the base
    // folder with Unix mode `mode` and modification time `mtime`.  Null
    // where the system has no unnamed files, or this one could not be
    // written: the caller then writes the file as usual.  Safe to call
    // from several threads.
    std::unique_ptr<PendingFile> WriteUnnamed(uint32_t mode, int64_t mtime, const uint8_t* data, size_t n) const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A file being written: a hidden temporary name in its folder (held against
// other runs while it is written), or no name at all (WriteUnnamed), until
// Commit puts it over the final name.
// Destroyed uncommitted, it is removed.  Every step but Cut and the mapping's
// ends says how it went.
class PendingFile {
public:
    PendingFile(const OutputFolder& folder, std::string finalName);
    ~PendingFile();
    // For a file from OutputTree::WriteUnnamed: the folder and name Commit
    // gives it.
    void Aim(const OutputFolder& folder, std::string finalName);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Makes the temporary file, for a file of Unix mode `mode`.
    Result Create(uint32_t mode);
    // Writes all.
    Result Write(const uint8_t* data, size_t n);
    // The file's `size` bytes reserved on disk, before a large entry is
    // decoded: a full disk shows here, before any decoding.  The file is
    // that long until Cut.  Refused when the system can't: the file is
    // then written as usual.
    Result Reserve(uint64_t size);
    // Whether the file system has room for the file's `size` bytes now,
    // as Reserve says, but taking nothing: a large entry written as it is
    // decoded takes its room as it goes.  Refused when the system can't
    // tell.
    Result CheckRoom(uint64_t size) const;
    // Reserved and mapped for writing (`map`), to decode a whole entry in
    // place; Refused when the system can't map it.  Reserving first means a
    // full disk never shows as a fault while the mapping is written.
    Result Map(uint64_t size, uint8_t*& map);
    // The mapping is done with: the file keeps its first `length` bytes.
    void Mapped(uint64_t length);
    // The mapping is given up and the file emptied, to be written as usual.
    void Unmap();
    // The file keeps its first `length` bytes (after Reserve).
    void Cut(uint64_t length);
    // Reads back `n` bytes written from `offset`, for a decoder whose
    // window the file is; false when it can't.  On the thread that writes.
    bool ReadBack(uint64_t offset, uint8_t* data, size_t n) const;
    // Sets the Unix mode (where the system has one) and the time, and puts
    // the file in place.  Without `replace`, NameTaken when the name exists
    // now, and the file stays pending: Commit may be called again.
    Result Commit(uint32_t mode, int64_t mtime, Replace replace);
    // A symbolic link in place of a file (only where MakesLinks()); as
    // Commit.
    Result CommitLink(const std::string& target, Replace replace);

    struct State;

private:
    friend class OutputTree; // makes unnamed files
    std::unique_ptr<State> state_;
};

} // namespace unz
