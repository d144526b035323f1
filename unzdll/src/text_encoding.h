// Text at the library's edges.  Inside, every name and message is UTF-8.
// The caller's texts (the names in the call record, the texts of the
// callback record) are in the system's ANSI code page: UTF-8 on POSIX
// systems, the active code page on Windows.  One file per platform:
// text_encoding_posix.cpp, text_encoding_win32.cpp.
#pragma once

#include <string>

namespace unz {

// A name stored in the OEM code page (by an MS-DOS, OS/2 or Windows host).
std::string OemToUtf8(const std::string& oem);

// A text from the caller; null gives "".
std::string CallerToUtf8(const char* text);

// A text for the caller.  Characters the caller's code page lacks become '?'.
std::string Utf8ToCaller(const std::string& text);

} // namespace unz
