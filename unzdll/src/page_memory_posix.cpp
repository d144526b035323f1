/*
 * Maps zeroed private memory straight from the kernel, outside the heap, and reports the machine's
 * RAM.
 */
#include "page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace unz {

uint8_t* AllocatePages(size_t n)
{
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, n, MADV_HUGEPAGE); // a hint: without it, small pages
#endif
    return static_cast<uint8_t*>(p);
}

// `n` must be the size given to AllocatePages: no length is stored with the block.
void FreePages(uint8_t* p, size_t n)
{
    if (p)
        munmap(p, n);
}

uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for an unknown value, which becomes 0; widening first keeps a 32-bit long
    // from overflowing.
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

} // namespace unz
