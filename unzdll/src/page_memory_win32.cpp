#include "page_memory.h"

#include <windows.h>

namespace unz {

uint8_t* AllocatePages(size_t n)
{
    return static_cast<uint8_t*>(VirtualAlloc(nullptr, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreePages(uint8_t* p, size_t /*n*/)
{
    if (p)
        VirtualFree(p, 0, MEM_RELEASE);
}

bool PopulatePages(uint8_t* /*p*/, size_t /*n*/)
{
    return false; // the decoder faults its pages in itself
}

uint64_t PhysicalMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

} // namespace unz
