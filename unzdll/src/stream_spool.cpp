/*
 * Finds the local header signature even when it is split between calls, as the last four bytes
 * carry over.
 */
#include "stream_spool.h"

#include "zip_records.h"

namespace unz {

bool LocalHeaderFinder::Look(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n && !found_; ++i) {
        last_ = (last_ >> 8) | (uint32_t(p[i]) << 24);
        ++seen_;
        // The count keeps the zeros that last_ starts with from passing as bytes seen.
        if (seen_ >= 4 && last_ == ziprec::kLocalSignature) {
            found_ = true;
            at_ = seen_ - 4;
        }
    }
    return found_;
}

} // namespace unz
