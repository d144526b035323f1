// Large buffers straight from the system.  An entry decoded whole in
// memory can take hundreds of megabytes: taken in huge pages where the
// system offers them, such a buffer costs a fraction of the page faults
// and TLB misses of small pages, and another core can fault its pages in
// ahead of the decoder writing them.  page_memory_posix.cpp and
// page_memory_win32.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace unz {

// Buffers from this size on come from here rather than the heap.
constexpr size_t kPageMemoryMin = 4u << 20;

// `n` bytes of fresh memory (zero on first touch), or null.
uint8_t* AllocatePages(size_t n);
void FreePages(uint8_t* p, size_t n);
// Makes the pages of [p, p + n) present for writing without changing what
// they hold.  False when the system can't, or not now.
bool PopulatePages(uint8_t* p, size_t n);
// The machine's memory, in bytes (0 when unknown).
uint64_t PhysicalMemory();

// While it lives, another thread faults in the pages of a buffer, from
// its start, ahead of a writer that fills it in order.  Only the system's
// page tables change: the writer's data are never touched.
class PopulateAhead {
public:
    PopulateAhead(uint8_t* p, size_t n);
    ~PopulateAhead();
    PopulateAhead(const PopulateAhead&) = delete;
    PopulateAhead& operator=(const PopulateAhead&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace unz
