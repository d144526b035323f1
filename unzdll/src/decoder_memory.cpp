/*
 * Holds one shared atomic limit, 4096 MiB with 8-byte pointers and 1024 MiB with smaller ones
 * until set otherwise.
 */
#include "decoder_memory.h"

#include <atomic>

namespace unz {

namespace {

constexpr uint64_t kMiB = 1u << 20;

std::atomic<uint64_t>& Limit()
{
    static std::atomic<uint64_t> limit{sizeof(void*) >= 8 ? uint64_t(4096) * kMiB : uint64_t(1024) * kMiB};
    return limit;
}

} // namespace

uint64_t DecoderMemoryLimit()
{
    return Limit().load(std::memory_order_relaxed);
}

void SetDecoderMemoryLimit(uint64_t bytes)
{
    Limit().store(bytes, std::memory_order_relaxed);
}

uint64_t WholeMiB(uint64_t bytes)
{
    // Rounds up without an addition that could overflow: 1048577 gives 1 + 1 = 2.
    return bytes / kMiB + (bytes % kMiB != 0);
}

} // namespace unz
