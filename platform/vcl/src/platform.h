// What the portable parts of the layer ask of the platform: one source file
// per platform answers (runtime_posix.cpp, runtime_win32.cpp).
#pragma once

#include <optional>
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
// A text of the program's own string table (Windows: its STRINGTABLE
// resources, in the ANSI code page); none where programs have no such
// table.
std::optional<std::string> ModuleString(int identifier);
// The date's year in the user's era and calendar as the system writes it
// (the Buddhist era, 2569 for 2026, on a Thai locale), `full` for four
// digits where the calendar also has two; and the era's name, empty when
// the calendar has none.  Answered by datetime_posix.cpp, datetime_win32.cpp.
std::string EraYear(int year, int month, int day, bool full);
std::string EraName(int year, int month, int day);
// Has `pump` called while the shell's "open" (ShellExecuteA) waits, so that
// the windows stay responsive.  Answered by shell_posix.cpp, where
// libwin32's stand-in awaits the desktop opener's verdict, and
// shell_win32.cpp.
void PumpWhileShellOpens(void (*pump)());

} // namespace platform
} // namespace vcl
