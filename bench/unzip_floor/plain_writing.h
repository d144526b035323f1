// Decoded files put into a folder the plainest way: open, write, close,
// each folder made with mkdir the first time a name needs it.  Nothing
// else (no temporary names, modes or times), so that the time it takes is
// what the file system itself costs.
//
// Or the least way that keeps an extractor's promises (`Writing::Kept`):
// each file made with no name (O_TMPFILE), written, given its time and
// only then linked to its name, so that no file is ever seen half written
// and none replaces a name already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

namespace unzfloor {

enum class WriteStatus { Written, Failed };

struct WriteResult {
    WriteStatus status = WriteStatus::Written;
    std::string path; // what failed, relative to the folder
    int error = 0;    // errno
};

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes now; the result of close (0, or -1 with errno).
    int Close();

private:
    int fd_;
};

enum class Writing { Plain, Kept };

class PlainTree {
public:
    PlainTree(int folder, Writing writing) : folder_(folder), writing_(writing) {}
    // `name` ends in '/'.
    WriteResult MakeFolder(const std::string& name);
    WriteResult WriteFile(const std::string& name, const uint8_t* data, size_t size);

private:
    WriteResult MakeFolders(const std::string& path);
    WriteResult WriteUnnamed(const std::string& name, const uint8_t* data, size_t size);

    int folder_;
    Writing writing_;
    std::unordered_set<std::string> made_;
};

} // namespace unzfloor
