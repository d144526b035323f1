// Large buffers straight from the system.  An entry decoded whole in
// memory can take hundreds of megabytes: taken in huge pages where the
// system offers them (fresh_pages::MapPages), such a buffer costs a
// fraction of the page faults and TLB misses of small pages (another core
// can map them ahead of the decoder with fresh_pages::PopulateAhead).
#pragma once

#include "fresh_pages.h"

#include <cstddef>

namespace unz {

// Buffers from this size on come from the system's pages rather than the heap.
constexpr size_t kPageMemoryMin = 4u << 20;

using fresh_pages::PhysicalMemory;

} // namespace unz
