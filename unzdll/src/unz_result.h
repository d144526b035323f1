// How a step of the library went: one vocabulary from the system calls up
// to the batch (as libzip's zip_error_t): what went wrong, what the
// library was doing, the system's error code where there is one, and what
// it concerns.  The words come once, from Describe, where the batch tells
// its caller; nothing on the way carries a message.
#pragma once

#include <cstdint>
#include <string>

namespace unz {

enum class Fault : uint8_t {
    None,        // it went as it should
    Stopped,     // the caller cancelled, or stopped the run
    Unreadable,  // the archive could not be read (`system`; 0: it shrank or changed)
    Damaged,     // the stored bytes can't be decoded
    NoMemory,    // decoding needs more memory than it may have (`needed` bytes)
    NotAFolder,  // a link or a file stands where a folder must be
    NameTaken,   // the name a file was to take without replacing is taken
    NoRoom,      // no room left: bytes or the quota
    NoFilesLeft, // the destination can hold no more files
    Refused,     // the system refused otherwise (`system`)
};

// What the library was doing when it failed: the start of the words.
enum class Doing : uint8_t {
    Nothing,
    ReadingArchive,
    CreatingFolder, // `detail`: the folder, as the caller or the entry names it
    OpeningFolder,  // `detail`: the folder
    CreatingFile,
    Writing,
    Placing, // giving the written file its name
    Linking, // making a symbolic link
    Decoding,
};

struct Result {
    Fault fault = Fault::None;
    Doing doing = Doing::Nothing;
    int system = 0;      // errno, or GetLastError on Windows; 0 when none
    std::string detail;  // the folder it concerns, where the words name one
    uint64_t needed = 0; // for NoMemory

    bool Ok() const { return fault == Fault::None; }
    // Out of room, bytes or files: a batch stops there.
    bool DiskFull() const { return fault == Fault::NoRoom || fault == Fault::NoFilesLeft; }
};

inline Result Failure(Fault fault, Doing doing, int system = 0, std::string detail = {})
{
    return Result{fault, doing, system, std::move(detail), 0};
}

// The words for a failure, as the caller is told them.
std::string Describe(const Result& r);

// The system's own words for its error `code` (result_posix.cpp,
// result_win32.cpp).
std::string SystemText(int code);
// What can stand where a folder must be, in this system's words.
extern const char* const kNotAFolderThings;

} // namespace unz
