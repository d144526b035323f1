// What the library's Windows files share: the system's words for an error,
// paths in the form that takes names as they are, at any length, and
// where a read or write at an offset goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace unz {

// The system's message for an error code, without the closing full stop.
std::string SystemErrorText(DWORD code);

// The full path of a UTF-8 path, in the \\?\ form (\\?\UNC\ for a share):
// longer than MAX_PATH works, and no name is altered on the way.
std::wstring LongPath(const std::string& utf8);

// A ReadFile or WriteFile at `offset`, whatever the handle's own position.
inline OVERLAPPED AtOffset(uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    return at;
}

} // namespace unz
