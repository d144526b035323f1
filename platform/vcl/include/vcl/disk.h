// What a program asks of the disk without reading a file and without
// waiting on it: what a path opens to, and the room left in a folder.
// disk_posix.cpp and disk_win32.cpp answer; the build picks one.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

enum TArchiveKind {
    akFile,      // a regular file: its size is known
    akNotAFile,  // a FIFO, a device, anything that is no regular file
    akNotOpened, // it could not be opened (rights, a lock, gone)
};

struct TArchiveMeasure {
    TArchiveKind kind;
    int64_t size; // the length in bytes for akFile, else -1
};

// Opens the archive without waiting on it (a FIFO with no writer would
// block the window for good) and measures it only when it is a regular
// file.
TArchiveMeasure MeasureArchive(const std::string& path);

// What the file system of a folder has left: free bytes and how many more
// files it can hold, each -1 where it can't tell (Windows and some file
// systems keep no count of files).
struct TFreeRoom {
    int64_t bytes;
    int64_t files;
};

TFreeRoom FreeRoomIn(const std::string& folder);

} // namespace vcl
