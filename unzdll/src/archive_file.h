// The archive, read through an open handle.  Reads go through the system
// rather than a memory mapping, so an archive that shrinks or is rewritten
// while it is read gives a failed read, not a fatal signal.
#pragma once

#include "file_identity.h"
#include "unz_result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace unz {

enum class ArchiveOpen {
    Opened,
    NotAFile, // a folder, a pipe, a device: refused before anything is read
    Failed,   // the system refused
};

class ArchiveFile {
public:
    ArchiveFile();
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens a regular file for reading.  Never waits: a pipe without a
    // writer is refused at once like any other file that is no regular one.
    // `system` is the system's error when it refused.
    ArchiveOpen Open(const std::string& path, int& system);
    // Makes an unnamed file to hold an archive that comes as a stream: in
    // `beside` (a folder) or, when it does not exist, its nearest existing
    // parent, else in the system's temporary folder.  No name is ever
    // left behind (O_TMPFILE, or a name removed at once; on Windows
    // delete-on-close).  It has no identity: nothing can be it.
    ArchiveOpen OpenSpool(const std::string& beside, int& system);
    // Adds `n` bytes at the end of a spool; Size() grows by as many.
    Result Append(const void* data, size_t n);
    // Which file it is, once opened; none when the system can't say.
    std::optional<FileIdentity> Identity() const { return identity_; }
    // The size when it was opened: every offset the directory vouches for
    // lies below it.
    uint64_t Size() const { return size_; }
    // Reads exactly `n` bytes at `offset`: Unreadable when fewer came (the
    // archive shrank or changed since it was opened) or the system could
    // not read them.
    Result ReadAt(uint64_t offset, void* buffer, size_t n) const;

private:
    struct Handle; // the platform's open file, closed with it
    std::unique_ptr<Handle> handle_;
    uint64_t size_ = 0;
    std::optional<FileIdentity> identity_;
};

} // namespace unz
