// console.h - what unz needs of the terminal and of the system it runs on.
// console_posix.cpp and console_win32.cpp implement it; the build picks one.
#ifndef UNZ_CONSOLE_H
#define UNZ_CONSOLE_H

#include <cstdint>
#include <memory>
#include <string>

namespace console {

// The unzip library's file, as messages name it.
extern const char kLibraryFile[];

// DEST as the library's base folder: ending with a path delimiter, unless
// empty (the current folder).
std::string AsFolder(std::string dest);

// Whether `path` names something (a file, a folder), without opening it:
// what tells an old command line from a new one.
bool Exists(const std::string& path);

// stdout takes bytes as they are (on Windows, no "\n" made "\r\n"): for
// entries written there.
void BinaryStdout();

// From here on a stop sets Interrupted() instead of ending the program:
// SIGINT, SIGTERM and SIGHUP (one ignored by whoever started us stays so);
// on Windows Ctrl+C, Ctrl+Break and closing the console.
void CatchStops();
bool Interrupted();

// Raises the limit on open files to the most the system allows this
// process (the soft limit to the hard one, as servers do): the library
// holds folders and files written ahead open, as many as the limit lets
// it.  Nothing to do on Windows, which sets no such limit.
void AllowMostOpenFiles();

// Whether stderr is a terminal, and how many columns it has (80 when
// unknown): where the progress line goes.
bool ErrIsTerminal();
int ErrColumns();

// Whether questions have a terminal (a console on Windows) to come from:
// stdin, or the terminal itself once AskOnTerminal moved them there.
bool InIsTerminal();

// Questions come from the process's terminal itself (/dev/tty; CONIN$ on
// Windows), not stdin: for when stdin carries the archive.  Without a
// terminal, InIsTerminal() is false from then on.
void AskOnTerminal();

// stdin as the archive: its bytes as they are (on Windows, no "\r\n" made
// "\n"), read at most `size` at a time: how many came, 0 at its end, -1
// when reading failed.  A stop ends the wait as the end of input does.
void BinaryStdin();
int32_t ReadStdin(void* buffer, uint32_t size);

// One line of the questions' input (stdin or the terminal) without its line end, read a byte at a time so that
// nothing past it is taken.  A stop ends the wait.  Empty at the end of
// input or when interrupted.
std::string ReadLine();

// Typed characters are not echoed for the object's lifetime, when wanted
// and the questions' input is a terminal.
class NoEcho {
public:
    explicit NoEcho(bool wanted);
    ~NoEcho();
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;
    bool Active() const { return saved_ != nullptr; }

private:
    struct Saved; // the terminal's settings to restore
    std::unique_ptr<Saved> saved_;
};

} // namespace console

#endif // UNZ_CONSOLE_H
