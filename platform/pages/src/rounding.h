// Addresses and sizes rounded to whole pages.
#pragma once

#include <cstdint>

namespace fresh_pages {

inline uintptr_t RoundDown(uintptr_t at, uintptr_t unit)
{
    return at / unit * unit;
}

inline uintptr_t RoundUp(uintptr_t at, uintptr_t unit)
{
    return RoundDown(at + unit - 1, unit);
}

} // namespace fresh_pages
