// Dates and times as day counts, and their formatting; the clock and the
// user's formats are in datetime_posix.cpp and datetime_win32.cpp.
#include "vcl/sysutils.h"

#include "platform.h"

#include <algorithm>
#include <cmath>

namespace vcl {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 0001-01-01 (proleptic Gregorian, day 1) to 1899-12-30.
constexpr int64_t kDelta = 693594;

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Whole milliseconds since 1899-12-30 00:00, rounded as the platform does.
int64_t ToMs(TDateTime dt)
{
    // DecodeDate and DecodeTime both start from this one rounding, so they agree near midnight:
    // 0.9999999999 days is 86399999.99 ms, rounds to 86400000 and decodes as 00:00 of the next
    // day.
    return int64_t(std::llround(dt * double(kMsPerDay)));
}

} // namespace

// Adds up the days of the full years before this one with their leap days, the months before this
// one, and the day. 1899-12-30 gives 692770 + 474 - 18 + 4 + 334 + 30 = 693594, which kDelta
// brings to 0. The day is not checked against the month, so April 31 comes out as May 1.
TDateTime EncodeDate(int year, int month, int day)
{
    int64_t days = 0;
    const int64_t y = year - 1;
    days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    days += day;
    return double(days - kDelta);
}

// The result is a fraction of a day, to be added to EncodeDate's whole days: 18:00 is 64800000 /
// 86400000 = 0.75.
TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    return double(((int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec) / double(kMsPerDay);
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    int64_t ms = ToMs(dt);
    // Rounds down rather than toward zero, so that times before 1899-12-30 fall on the right day:
    // -0.25 is -21600000 ms and gives day -1, not day 0.
    int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    days += kDelta; // days since 0001-01-01 counting that day as 1
    // Civil-from-days on a 400-year cycle.
    int64_t n = days - 1;
    const int64_t q400 = n / 146097;
    n %= 146097;
    // The last day of a 400-year cycle, such as 2000-12-31, gives 146096 / 36524 = 4; it still
    // belongs to the fourth century, number 3.
    int64_t q100 = n / 36524;
    if (q100 == 4)
        q100 = 3;
    n -= q100 * 36524;
    const int64_t q4 = n / 1461;
    n %= 1461;
    // The last day of a leap year gives 1460 / 365 = 4 and is held at 3, which leaves n = 365 for
    // the month loop to turn into December 31.
    int64_t q1 = n / 365;
    if (q1 == 4)
        q1 = 3;
    n -= q1 * 365;
    year = int(q400 * 400 + q100 * 100 + q4 * 4 + q1 + 1);
    month = 1;
    while (n >= DaysInMonth(year, month)) {
        n -= DaysInMonth(year, month);
        ++month;
    }
    day = int(n + 1);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec)
{
    // The remainder keeps the sign of the value, so a negative one is moved up by a day: -21600000
    // becomes 64800000, which is 18:00.
    int64_t ms = ToMs(dt) % kMsPerDay;
    if (ms < 0)
        ms += kMsPerDay;
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

std::string FormatDateTime(const std::string& format, TDateTime dt)
{
    const TFormatSettings& fs = FormatSettings();
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    // With an am/pm marker the hours count 1..12.
    const bool twelve = format.find("am") != std::string::npos || format.find("AM") != std::string::npos;
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string out;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        // Setting this bit lowers letters but leaves quotes, '/' and ':' unchanged, so a run of
        // one letter may mix cases.
        const char lc = char(c | 0x20);
        size_t run = 1;
        while (i + run < format.size() && (format[i + run] | 0x20) == lc)
            ++run;
        // Quoted text is copied without its quotes; with no closing quote, the rest of the format
        // is literal.
        if (c == '"' || c == '\'') {
            const size_t end = format.find(c, i + 1);
            out += format.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? format.size() : end + 1;
            continue;
        }
        // The markers must be tested before the switch, which would take their 'm' for the month.
        if (format.compare(i, 4, "ampm") == 0 || format.compare(i, 4, "AMPM") == 0) {
            out += h < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
        }
        if (format.compare(i, 5, "am/pm") == 0 || format.compare(i, 5, "AM/PM") == 0) {
            out += h < 12 ? "am" : "pm";
            i += 5;
            continue;
        }
        switch (lc) {
        case 'c': {
            // The nested calls look for an am/pm marker in their own formats, so the outer format
            // does not decide the clock here. At midnight the time is left out; milliseconds alone
            // don't bring it back.
            out += FormatDateTime(fs.ShortDateFormat, dt);
            if (h || mi || s)
                out += ' ' + FormatDateTime(fs.LongTimeFormat, dt);
            i += 1;
            continue;
        }
        case 'd': out += run >= 2 ? two(d) : std::to_string(d); break;
        case 'm': out += run >= 2 ? two(mo) : std::to_string(mo); break;
        case 'y': out += run >= 3 ? std::to_string(y) : two(y % 100); break;
        case 'e': out += platform::EraYear(y, mo, d, run >= 2); break;
        case 'g': out += platform::EraName(y, mo, d); break;
        case 'h': {
            int hh = h;
            if (twelve) {
                // Hours 0 and 12 both show as 12, and 13 as 1; h itself stays on the 24-hour clock
                // for the markers.
                hh = h % 12;
                if (hh == 0)
                    hh = 12;
            }
            out += run >= 2 ? two(hh) : std::to_string(hh);
            break;
        }
        case 'n': out += run >= 2 ? two(mi) : std::to_string(mi); break;
        case 's': out += run >= 2 ? two(s) : std::to_string(s); break;
        case '/': out += std::string(run, fs.DateSeparator); break;
        case ':': out += std::string(run, fs.TimeSeparator); break;
        default: out += format.substr(i, run); break;
        }
        // Day, month, hour, minute and second fields are at most two letters.
        i += (lc == 'd' || lc == 'm' || lc == 'h' || lc == 'n' || lc == 's') ? std::min<size_t>(run, 2) : run;
    }
    return out;
}

std::string DateToStr(TDateTime dt)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, dt);
}

std::string TimeToStr(TDateTime dt)
{
    return FormatDateTime(FormatSettings().LongTimeFormat, dt);
}

std::string DateTimeToStr(TDateTime dt)
{
    return FormatDateTime("c", dt);
}

} // namespace vcl
