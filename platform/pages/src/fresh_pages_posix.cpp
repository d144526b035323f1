#include "fresh_pages.h"

#include "rounding.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older headers lack it
#endif

namespace fresh_pages {

namespace {

uintptr_t SmallPage()
{
    static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}

// Whether the page holding `at` has not been mapped yet.
bool Unmapped(uintptr_t at)
{
    unsigned char present = 0;
    const uintptr_t page = RoundDown(at, SmallPage());
    return mincore(reinterpret_cast<void*>(page), SmallPage(), &present) == 0 && !(present & 1);
}

// Advice on [from, to), which the system may not take: without huge pages
// the small ones serve.
void Advise(uintptr_t from, uintptr_t to, int advice)
{
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, advice);
}

} // namespace

bool PopulatePages(void* p, size_t n)
{
    // Whole pages: the first and last may hold other memory too, which
    // being mapped leaves as it is.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t from = RoundDown(begin, SmallPage()), to = RoundUp(begin + n, SmallPage());
    return n == 0 || madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
}

void Prepare(void* p, size_t n)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p), end = begin + n;
    if (n == 0 || !Unmapped(end - 1))
        return;
    uintptr_t hugeBegin = RoundUp(begin, kHugePage), hugeEnd = RoundDown(end, kHugePage);
    if (hugeEnd <= hugeBegin)
        hugeBegin = hugeEnd = end; // no whole huge page: the small pages throughout
    Advise(hugeBegin, hugeEnd, MADV_HUGEPAGE);
    // The small pages at the ends are mapped in one call each: a page fault
    // apiece costs several times as much.  Kernels before 5.14 refuse; the
    // writes then fault them in.
    PopulatePages(p, size_t(hugeBegin - begin));
    PopulatePages(reinterpret_cast<void*>(hugeEnd), size_t(end - hugeEnd));
}

} // namespace fresh_pages
