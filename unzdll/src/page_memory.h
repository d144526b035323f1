// Large buffers straight from the system.  An entry decoded whole in
// memory can take hundreds of megabytes: taken in huge pages where the
// system offers them, such a buffer costs a fraction of the page faults
// and TLB misses of small pages (another core can map them ahead of the
// decoder with fresh_pages::PopulateAhead).  page_memory_posix.cpp and
// page_memory_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unz {

// Buffers from this size on come from here rather than the heap.
constexpr size_t kPageMemoryMin = 4u << 20;

// `n` bytes of fresh memory (zero on first touch), or null.
uint8_t* AllocatePages(size_t n);
void FreePages(uint8_t* p, size_t n);
// The machine's memory, in bytes (0 when unknown).
uint64_t PhysicalMemory();

} // namespace unz
