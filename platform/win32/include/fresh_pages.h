// Memory fresh from the system is cleared and mapped on its first write, a
// small page at a time: a new picture of tens of megabytes then costs
// thousands of page faults, dear on a virtual machine.  Prepare() lets the
// system map such memory in few, large steps.  fresh_pages_posix.cpp and
// fresh_pages_win32.cpp.
#pragma once

#include <cstddef>

namespace fresh_pages {

// The size and alignment of the pages the system maps a whole block of
// memory in at once where it can.
constexpr size_t kHugePage = size_t(2) << 20;

// For memory about to be written whole: asks the system to map the
// unwritten pages of [p, p + n) in few steps, huge pages where whole ones
// fit and the small pages at its ends at once.  What the memory holds never
// changes.  Memory already in use (its last page mapped) is left alone, and
// so is all memory where the system offers no such means.
void Prepare(void* p, size_t n);

} // namespace fresh_pages
