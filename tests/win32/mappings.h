// What Linux says of this process's memory mappings, for the tests of the
// pixel memory: a mapping's flags (/proc/self/smaps), whether a page is
// mapped, and how much address space the process holds.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace testutil {

// The VmFlags of the mapping that holds `p`, e.g. "rd wr mr mw me ac hg"
// ("hg": huge pages asked for); empty when no mapping holds it.
inline std::string MappingFlags(const void* p)
{
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    bool holds = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream head(line);
        uintptr_t from = 0, to = 0;
        char dash = 0;
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            holds = from <= at && at < to;
            continue;
        }
        if (holds && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return {};
}

inline bool AsksForHugePages(const void* p)
{
    return MappingFlags(p).find(" hg ") != std::string::npos;
}

// Whether the system has transparent huge pages to ask for.
inline bool SystemHasHugePages()
{
    return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
}

inline bool PageMapped(const void* p)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    unsigned char present = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) / page * page);
    return mincore(start, page, &present) == 0 && (present & 1);
}

// The process's address space in bytes (VmSize).
inline size_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return size_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

} // namespace testutil
