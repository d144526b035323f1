#include "picture_memory.h"

#include "fresh_pages.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using fresh_pages::kHugePage;

// Pictures from one huge page on are mapped: below that the rounding up
// would waste more than it saves.
constexpr size_t kMappedFrom = kHugePage;

// Freed mappings kept for reuse: as much as the C library's heap keeps of
// its freed blocks at most.
constexpr size_t kKeptBytes = size_t(64) << 20;
constexpr size_t kKeptMappings = 8;

struct Mapping {
    void* start;
    size_t length;
};

void Unmap(Mapping m)
{
    fresh_pages::UnmapPages(m.start, m.length);
}

// The freed mappings, oldest first.
class KeptMappings {
public:
    // The newest kept mapping of exactly `length` bytes (the likeliest to
    // be in the processor's cache still), or null.
    void* Take(size_t length)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = count_; i-- > 0;) {
            if (kept_[i].length != length)
                continue;
            void* start = kept_[i].start;
            RemoveAt(i);
            return start;
        }
        return nullptr;
    }

    // Keeps `m`, giving back the oldest mappings that no longer fit.
    void Keep(Mapping m)
    {
        if (m.length > kKeptBytes)
            return Unmap(m);
        Mapping unneeded[kKeptMappings];
        size_t dropped = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (count_ == kKeptMappings || bytes_ + m.length > kKeptBytes) {
                unneeded[dropped++] = kept_[0];
                RemoveAt(0);
            }
            kept_[count_++] = m;
            bytes_ += m.length;
        }
        for (size_t i = 0; i < dropped; ++i)
            Unmap(unneeded[i]);
    }

private:
    void RemoveAt(size_t i)
    {
        bytes_ -= kept_[i].length;
        std::memmove(&kept_[i], &kept_[i + 1], (count_ - i - 1) * sizeof(Mapping));
        --count_;
    }

    std::mutex mutex_;
    Mapping kept_[kKeptMappings];
    size_t count_ = 0;
    size_t bytes_ = 0;
};

// Never destroyed: bitmaps still alive at exit are freed after the
// statics built after this one are gone.
KeptMappings& Kept()
{
    static KeptMappings* const kept = new KeptMappings;
    return *kept;
}

} // namespace

PictureMemory::PictureMemory(size_t bytes)
{
    if (bytes < kMappedFrom) {
        bits_ = std::calloc(bytes, 1);
        return;
    }
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (void* reused = Kept().Take(length)) {
        std::memset(reused, 0, bytes);
        bits_ = reused;
    } else {
        bits_ = fresh_pages::MapPages(length); // on a huge page boundary, asking for huge pages
    }
    mapped_ = bits_ ? length : 0;
}

PictureMemory::~PictureMemory()
{
    if (mapped_)
        Kept().Keep({bits_, mapped_});
    else
        std::free(bits_);
}
