// What the portable parts of the layer ask of the platform: one source file
// per platform answers (runtime_posix.cpp, runtime_win32.cpp).
#pragma once

#include <string>

namespace vcl {
namespace platform {

// The running program's full path.
std::string ProgramPath();
// A folder delimiter: '/' on POSIX; '\' and '/' on Windows.
bool IsPathDelimiter(char c);
// Where a file name starts after: a folder delimiter, or on Windows the
// ':' of a drive ("C:name").
bool EndsFolderPart(char c);
// The system's text for the last failed call (errno, GetLastError).
std::string LastErrorMessage();

} // namespace platform
} // namespace vcl
