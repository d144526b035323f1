// What the library's Windows files share: the system's words for an error,
// and paths in the form that takes names as they are, at any length.
#pragma once

#include <windows.h>

#include <string>

namespace unz {

// The system's message for an error code, without the closing full stop.
std::string SystemErrorText(DWORD code);

// The full path of a UTF-8 path, in the \\?\ form (\\?\UNC\ for a share):
// longer than MAX_PATH works, and no name is altered on the way.
std::wstring LongPath(const std::string& utf8);

} // namespace unz
