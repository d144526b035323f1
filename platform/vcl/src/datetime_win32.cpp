// The clock and the user's date and time formats on Windows: GetLocalTime
// and the regional settings (GetLocaleInfoA).
#include "vcl/sysutils.h"

#include "platform.h"

#include "winapi.h"

#include <cstdio>

namespace vcl {

namespace {

std::string LocaleText(LCTYPE type)
{
    char buf[128];
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
    return n > 1 ? std::string(buf, size_t(n - 1)) : std::string();
}

// The user's calendar (CAL_GREGORIAN, CAL_THAI, CAL_JAPAN, ...).
CALID UserCalendar()
{
    DWORD id = 0;
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICALENDARTYPE | LOCALE_RETURN_NUMBER,
                                 reinterpret_cast<LPSTR>(&id), sizeof id);
    return n > 0 ? CALID(id) : CALID(CAL_GREGORIAN);
}

// The user's calendar is not the Gregorian one (Thai Buddhist, Japanese
// emperor era, ...): its years are not the Gregorian ones.
bool OtherCalendar()
{
    return UserCalendar() != CAL_GREGORIAN;
}

// A Windows date or time picture ("d/M/yyyy", "h:mm:ss tt") in the layer's
// notation: minutes are n there, hours h in both clocks (an am/pm marker
// makes them 12-hour), years in the user's calendar where it is not the
// Gregorian one, names of days and months and the era are left out.
std::string FromLocalePicture(const std::string& picture, bool time)
{
    const bool era = OtherCalendar();
    std::string out;
    for (size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        if (c == '\'') {
            // Quoted literal text: the layer quotes the same way.
            const size_t end = picture.find('\'', i + 1);
            out += picture.substr(i, end == std::string::npos ? std::string::npos : end - i + 1);
            i = end == std::string::npos ? picture.size() : end + 1;
            continue;
        }
        switch (c) {
        case 'd':
            if (run <= 2)
                out += std::string(run, 'd');
            break;
        case 'M': out += std::string(run < 2 ? 1 : 2, 'm'); break;
        case 'y':
            if (era)
                out += run <= 2 ? "e" : "ee";
            else
                out += run <= 2 ? "yy" : "yyyy";
            break;
        case 'h':
        case 'H': out += std::string(run < 2 ? 1 : 2, 'h'); break;
        case 'm': out += std::string(run < 2 ? 1 : 2, time ? 'n' : 'm'); break;
        case 's': out += std::string(run < 2 ? 1 : 2, 's'); break;
        case 't': out += "ampm"; break;
        case 'g': break;
        default: out += picture.substr(i, run); break;
        }
        i += run;
    }
    return out;
}

} // namespace

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = [] {
        TFormatSettings s;
        s.ShortDateFormat = FromLocalePicture(LocaleText(LOCALE_SSHORTDATE), false);
        s.LongTimeFormat = FromLocalePicture(LocaleText(LOCALE_STIMEFORMAT), true);
        if (s.ShortDateFormat.empty())
            s.ShortDateFormat = "m/d/yyyy";
        if (s.LongTimeFormat.empty())
            s.LongTimeFormat = "h:nn:ss ampm";
        const std::string am = LocaleText(LOCALE_S1159), pm = LocaleText(LOCALE_S2359);
        if (!am.empty())
            s.TimeAMString = am;
        if (!pm.empty())
            s.TimePMString = pm;
        return s;
    }();
    return settings;
}

namespace platform {

namespace {

// The date through GetDateFormat in the user's locale and calendar.
std::string UserDate(const char* picture, int year, int month, int day)
{
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    char buf[128];
    const int n = GetDateFormatA(LOCALE_USER_DEFAULT, 0, &t, picture, buf, sizeof buf);
    return n > 1 ? std::string(buf, size_t(n - 1)) : std::string();
}

} // namespace

// The Thai solar calendar counts the years of the Buddhist era, 543 ahead
// of the Gregorian ones.  Wine's GetDateFormat writes Gregorian years in
// it, so they are counted here; Windows' own writes the same.
constexpr int kBuddhistEraOffset = 543;

std::string EraYear(int year, int month, int day, bool full)
{
    if (UserCalendar() == CAL_THAI) {
        const int era = year + kBuddhistEraOffset;
        char text[16];
        std::snprintf(text, sizeof text, full ? "%d" : "%02d", full ? era : era % 100);
        return text;
    }
    return UserDate(full ? "yyyy" : "yy", year, month, day);
}

std::string EraName(int year, int month, int day)
{
    return UserDate("gg", year, month, day);
}

} // namespace platform

TDateTime Now()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return EncodeDate(t.wYear, t.wMonth, t.wDay) + EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

} // namespace vcl
