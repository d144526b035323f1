// Memory fresh from the system is cleared and mapped on its first write, a
// small page at a time: a buffer of tens of megabytes then costs thousands
// of page faults, dear on a virtual machine.  MapPages() takes such memory
// straight from the system in huge pages where it offers them; Prepare()
// lets the system map memory from elsewhere (the heap) in few, large steps;
// PopulateAhead maps it on another core while its writer fills it.
// map_pages_posix.cpp and map_pages_win32.cpp, fresh_pages_posix.cpp and
// fresh_pages_win32.cpp, populate_ahead.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace fresh_pages {

// The size and alignment of the pages the system maps a whole block of
// memory in at once where it can.
constexpr size_t kHugePage = size_t(2) << 20;

// `n` bytes of fresh memory, zero, for a buffer of megabytes, or null when
// the system has none to give.  It asks for huge pages: on Linux it starts
// on a huge page boundary and is advised to take them, on Windows it comes
// in large pages where the process has already enabled its right to lock
// pages in memory (never enabled here: that is the host's choice).
void* MapPages(size_t n);
// Gives back what MapPages(n) gave; null is ignored.
void UnmapPages(void* p, size_t n);

// The machine's memory, in bytes (0 when unknown).
uint64_t PhysicalMemory();

// For memory about to be written whole: asks the system to map the
// unwritten pages of [p, p + n) in few steps, huge pages where whole ones
// fit and the small pages at its ends at once.  What the memory holds never
// changes.  Memory already in use (its last page mapped) is left alone, and
// so is all memory where the system offers no such means.
void Prepare(void* p, size_t n);

// Makes the pages of [p, p + n) present for writing without changing what
// they hold.  False when the system can't, or not now.
bool PopulatePages(void* p, size_t n);

// While it lives, another thread maps the pages of a buffer, from its
// start, ahead of a writer that fills it in order.  Only the system's page
// tables change: the writer's data are never touched.  Where the system
// can't map pages on request, the thread ends at once.
class PopulateAhead {
public:
    PopulateAhead(void* p, size_t n);
    ~PopulateAhead();
    PopulateAhead(const PopulateAhead&) = delete;
    PopulateAhead& operator=(const PopulateAhead&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace fresh_pages
