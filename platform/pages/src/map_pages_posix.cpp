#include "fresh_pages.h"

#include "rounding.h"

#include <sys/mman.h>
#include <unistd.h>

namespace fresh_pages {

void* MapPages(size_t n)
{
    // Reserved a huge page longer, so that it can start on one (where the
    // system would put huge pages); the ends are given back.
    const size_t length = RoundUp(n, uintptr_t(sysconf(_SC_PAGESIZE)));
    const size_t reserved = length + kHugePage;
    void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw), last = first + reserved;
    const uintptr_t start = RoundUp(first, kHugePage), end = start + length;
    if (start > first)
        munmap(raw, start - first);
    if (last > end)
        munmap(reinterpret_cast<void*>(end), last - end);
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE); // a hint: without it, small pages
    return reinterpret_cast<void*>(start);
}

void UnmapPages(void* p, size_t n)
{
    if (p)
        munmap(p, n);
}

uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

} // namespace fresh_pages
