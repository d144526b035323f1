/*
 * Turns DOS date and time fields into Unix seconds, remembering mktime's answer for an hour's
 * start and adding minutes and seconds to it.
 */
#include "dos_time.h"

#include <ctime>

namespace unz {

namespace {

int64_t LocalToUnix(uint16_t date, unsigned hour, unsigned minute, unsigned second)
{
    tm t{};
    // DOS counts years from 1980, tm from 1900: 44 becomes 124, meaning 2024.
    t.tm_year = ((date >> 9) & 0x7F) + 80;
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = int(hour);
    t.tm_min = int(minute);
    t.tm_sec = int(second);
    // mktime decides whether daylight saving applies.
    t.tm_isdst = -1;
    return int64_t(mktime(&t));
}

} // namespace

int64_t DosTimes::ToUnix(uint16_t date, uint16_t time)
{
    const unsigned hour = time >> 11, minute = (time >> 5) & 0x3F, second = (time & 0x1F) * 2u;
    // Out-of-range fields roll over into other hours: the system decides.
    if (hour > 23 || minute > 59 || second > 59)
        return LocalToUnix(date, hour, minute, second);
    // The hour fits in the low 5 bits, so keys can't collide.
    const uint32_t key = uint32_t(date) << 5 | hour;
    auto it = hourStart_.find(key);
    if (it == hourStart_.end())
        it = hourStart_.emplace(key, LocalToUnix(date, hour, 0, 0)).first;
    return it->second + minute * 60 + second;
}

} // namespace unz
