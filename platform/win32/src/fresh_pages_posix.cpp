#include "fresh_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace fresh_pages {

namespace {

uintptr_t RoundDown(uintptr_t at, uintptr_t unit) { return at / unit * unit; }
uintptr_t RoundUp(uintptr_t at, uintptr_t unit) { return RoundDown(at + unit - 1, unit); }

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

// A hint: where the system has no huge pages, the small ones serve.
void AskForHugePages(uintptr_t from, uintptr_t to)
{
#ifdef MADV_HUGEPAGE
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)from, (void)to;
#endif
}

// Maps the small pages of [from, to) in one call: a page fault each costs
// several times as much.  Older kernels refuse, and the writes fault them in.
void MapAtOnce(uintptr_t from, uintptr_t to)
{
#ifdef MADV_POPULATE_WRITE
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from, (void)to;
#endif
}

} // namespace

void Prepare(void* p, size_t n)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p), end = begin + n;
    if (n == 0 || !Unmapped(end - 1))
        return;
    uintptr_t hugeBegin = RoundUp(begin, kHugePage), hugeEnd = RoundDown(end, kHugePage);
    if (hugeEnd <= hugeBegin)
        hugeBegin = hugeEnd = RoundUp(end, SmallPage());
    AskForHugePages(hugeBegin, hugeEnd);
    MapAtOnce(RoundDown(begin, SmallPage()), hugeBegin);
    MapAtOnce(hugeEnd, RoundUp(end, SmallPage()));
}

} // namespace fresh_pages
