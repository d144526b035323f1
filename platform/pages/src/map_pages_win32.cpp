#include "fresh_pages.h"

#include "rounding.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace fresh_pages {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Whether the process's token holds SeLockMemoryPrivilege enabled, which
// large pages take: they are locked in memory.  Only read, never changed:
// this code runs in whatever process loaded the library, and a library
// must not widen its host's privileges.  A host that enabled the privilege
// itself has chosen locked memory and gets large pages; any other gets
// plain ones, which the system maps as they are first written.  (Wine's
// tokens do not hold the privilege at all: there every page is plain.)
// Asked at every mapping, so that a host may turn it on or off at any time.
bool MayLockMemory()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return false;
    const Handle token(raw);
    LUID lockMemory{};
    DWORD size = 0;
    if (!LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &lockMemory) ||
        GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size))
        return false;
    const auto* held = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < held->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& p = held->Privileges[i];
        if (p.Luid.LowPart == lockMemory.LowPart && p.Luid.HighPart == lockMemory.HighPart)
            return (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return false;
}

// Large pages, a whole number of them, or null when the process may not
// lock memory or none are free now.
void* MapLargePages(size_t n)
{
    const size_t large = GetLargePageMinimum();
    if (large == 0 || !MayLockMemory())
        return nullptr;
    const size_t rounded = RoundUp(n, large);
    if (rounded < n)
        return nullptr;
    return VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
}

} // namespace

void* MapPages(size_t n)
{
    if (void* large = MapLargePages(n))
        return large;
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
