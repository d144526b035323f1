// The host systems whose entry names are OEM text, and some whose are not:
// one table for every reader of names, so that they are held to one rule.
#pragma once

#include <cstdint>

namespace testzip {

struct OemHostCase {
    uint8_t host, version; // the two bytes of "version made by"
    bool oem;
};

inline constexpr OemHostCase kOemHostCases[] = {
    {0, 20, true},   {0, 50, true},   {6, 20, true},  {11, 50, true},
    {11, 20, false}, {14, 20, false}, {3, 20, false}, {3, 50, false},
};

} // namespace testzip
