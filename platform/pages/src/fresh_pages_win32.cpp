#include "fresh_pages.h"

namespace fresh_pages {

// Windows maps a heap block's pages as they are first written and offers no
// hint to do it sooner short of locking them in memory, which a library
// must not do to its host's working set.
void Prepare(void*, size_t)
{
}

// Nor is there a call that maps pages without writing them: the writer
// faults its pages in itself.
bool PopulatePages(void*, size_t)
{
    return false;
}

} // namespace fresh_pages
