// The clock and the user's date and time formats on POSIX: localtime and
// the LC_TIME locale.
#include "vcl/sysutils.h"

#include "platform.h"

#include <langinfo.h>
#include <sys/time.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace vcl {

namespace {

// The user's LC_TIME, without changing the process's own locale; kept for
// the life of the process.
locale_t UserTimeLocale()
{
    static const locale_t loc = [] {
        const char* name = std::getenv("LC_ALL");
        if (!name || !*name)
            name = std::getenv("LC_TIME");
        if (!name || !*name)
            name = std::getenv("LANG");
        locale_t l = newlocale(LC_TIME_MASK, name && *name ? name : "C", nullptr);
        return l ? l : newlocale(LC_TIME_MASK, "C", nullptr);
    }();
    return loc;
}

// One strftime conversion of a date in the user's LC_TIME.
std::string DatePart(const char* conversion, int year, int month, int day)
{
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    char buf[128];
    const size_t n = strftime_l(buf, sizeof buf, conversion, &t, UserTimeLocale());
    return std::string(buf, n);
}

// A strftime pattern of the locale turned into the platform's notation.
std::string FromStrftime(const char* fmt, bool date)
{
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        char conv = *++p;
        // %E gives the era's forms: its year (a Thai date says 2569, not
        // 26) and its name.  Other conversions of %E, and those of %O
        // (alternative digits), are shown in their plain form.
        if (conv == 'E' || conv == 'O') {
            const bool era = conv == 'E';
            conv = *++p;
            if (era && conv == 'y') {
                out += "e";
                continue;
            }
            if (era && conv == 'C') {
                out += "g";
                continue;
            }
            if (era && conv == 'Y') {
                out += "g e"; // "%EC %Ey", as glibc's eras write it
                continue;
            }
        }
        switch (conv) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "mm"; break;
        case 'y': out += "yy"; break;
        case 'Y': out += "yyyy"; break;
        case 'H': out += "hh"; break;
        case 'k': out += "h"; break;
        case 'I': out += "hh"; break;
        case 'l': out += "h"; break;
        case 'M': out += "nn"; break;
        case 'S': out += "ss"; break;
        case 'p': out += "ampm"; break;
        case 'D': out += "mm/dd/yy"; break;
        case 'T': out += "hh:nn:ss"; break;
        case 'r': out += "hh:nn:ss ampm"; break;
        case 'R': out += "hh:nn"; break;
        case 'n':
        case 't': out += ' '; break;
        case '%': out += '%'; break;
        case '\0': --p; break;
        default: break; // week days, month names: not in these formats
        }
    }
    if (out.empty())
        out = date ? "mm/dd/yy" : "hh:nn:ss";
    return out;
}

} // namespace

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = [] {
        TFormatSettings s;
        const locale_t loc = UserTimeLocale();
        s.ShortDateFormat = FromStrftime(nl_langinfo_l(D_FMT, loc), true);
        s.LongTimeFormat = FromStrftime(nl_langinfo_l(T_FMT, loc), false);
        const std::string am = nl_langinfo_l(AM_STR, loc), pm = nl_langinfo_l(PM_STR, loc);
        if (!am.empty())
            s.TimeAMString = am;
        if (!pm.empty())
            s.TimePMString = pm;
        return s;
    }();
    return settings;
}

namespace platform {

std::string EraYear(int year, int month, int day, bool)
{
    return DatePart("%Ey", year, month, day);
}

std::string EraName(int year, int month, int day)
{
    return DatePart("%EC", year, month, day);
}

} // namespace platform

TDateTime Now()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    const time_t secs = tv.tv_sec;
    tm local;
    localtime_r(&secs, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, int(tv.tv_usec / 1000));
}

} // namespace vcl
