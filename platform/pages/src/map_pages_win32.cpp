#include "fresh_pages.h"

#include "rounding.h"

#include <windows.h>

namespace fresh_pages {

namespace {

// The size of a large page when this process may take them (it holds
// SeLockMemoryPrivilege, which an administrator grants), else 0.  Asked
// once: enabling the privilege is a change to the process's token.
size_t LargePageSize()
{
    static const size_t size = [] {
        const SIZE_T minimum = GetLargePageMinimum();
        if (minimum == 0)
            return size_t(0);
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return size_t(0);
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        bool held = LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        // AdjustTokenPrivileges succeeds without the privilege too, and says so here.
        held = held && GetLastError() == ERROR_SUCCESS;
        CloseHandle(token);
        return held ? size_t(minimum) : size_t(0);
    }();
    return size;
}

} // namespace

void* MapPages(size_t n)
{
    // Large pages where the process may take them (a whole number of them);
    // plain pages otherwise, or when none are free now.
    if (const size_t large = LargePageSize()) {
        const size_t rounded = RoundUp(n, large);
        if (rounded >= n)
            if (void* p = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE))
                return p;
    }
    return VirtualAlloc(nullptr, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapPages(void* p, size_t /*n*/)
{
    if (p)
        VirtualFree(p, 0, MEM_RELEASE);
}

uint64_t PhysicalMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

} // namespace fresh_pages
