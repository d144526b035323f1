// MS-DOS times through the zone, asked once per date and hour: the same
// seconds as asking the system for every time, across DST changes too.
#include "dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

int64_t Direct(uint16_t date, uint16_t time)
{
    tm t{};
    t.tm_year = ((date >> 9) & 0x7F) + 80;
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = time >> 11;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_isdst = -1;
    return int64_t(mktime(&t));
}

uint16_t Date(int year, int month, int day)
{
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}

uint16_t Time(int hour, int minute, int second)
{
    return uint16_t(hour << 11 | minute << 5 | second / 2);
}

struct Zone {
    const char* saved;
    explicit Zone(const char* tz) : saved(std::getenv("TZ"))
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone()
    {
        if (saved)
            setenv("TZ", saved, 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

} // namespace

TEST(UnzDosTimes, AsTheSystemSaysInEveryZoneAndSeason)
{
    // Zones with DST changes on the hour and on the half hour, and days
    // on both sides of a change.
    for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Bangkok"}) {
        SCOPED_TRACE(tz);
        const Zone zone(tz);
        unz::DosTimes times;
        for (const uint16_t date : {Date(2024, 3, 31), Date(2024, 10, 27), Date(2024, 3, 10), Date(2024, 4, 7),
                                    Date(2024, 7, 1), Date(1980, 1, 1), Date(2107, 12, 31)})
            for (int hour = 0; hour < 24; ++hour)
                for (const int minute : {0, 1, 29, 30, 59})
                    for (const int second : {0, 58}) {
                        const uint16_t time = Time(hour, minute, second);
                        ASSERT_EQ(times.ToUnix(date, time), Direct(date, time))
                            << date << " " << hour << ":" << minute << ":" << second;
                    }
        // Fields out of range roll over as the system rolls them.
        EXPECT_EQ(times.ToUnix(Date(2024, 3, 31), Time(23, 63, 62)), Direct(Date(2024, 3, 31), Time(23, 63, 62)));
    }
}
