// MS-DOS dates and times, which are local time, as seconds since 1970.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace unz {

// Converts through the system's time zone, asking it once per date and hour
// seen: asking is slow (the zone file is checked every time), and zones
// change their offset on the hour.  One per batch, so a zone changed
// between batches is seen.
class DosTimes {
public:
    int64_t ToUnix(uint16_t date, uint16_t time);

private:
    std::unordered_map<uint32_t, int64_t> hourStart_; // date and hour -> seconds at its minute 0
};

} // namespace unz
