#include "fresh_pages.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace fresh_pages {

namespace {

// Mapped a step at a time, so that stopping is quick.
constexpr size_t kPopulateStep = 8u << 20;

} // namespace

PopulateAhead::PopulateAhead(void* p, size_t n)
{
    try {
        thread_ = std::thread([this, p, n] {
            auto* bytes = static_cast<uint8_t*>(p);
            for (size_t at = 0; at < n && !stop_.load(std::memory_order_relaxed); at += kPopulateStep)
                if (!PopulatePages(bytes + at, std::min(kPopulateStep, n - at)))
                    return;
        });
    } catch (const std::system_error&) {
        // No thread to spare: the writer faults the pages in itself.
    }
}

PopulateAhead::~PopulateAhead()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

} // namespace fresh_pages
