// The clock and the user's date and time formats on Windows: GetLocalTime
// and the regional settings (GetLocaleInfoA).
#include "vcl/sysutils.h"

#include "winapi.h"

namespace vcl {

namespace {

std::string LocaleText(LCTYPE type)
{
    char buf[128];
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf);
    return n > 1 ? std::string(buf, size_t(n - 1)) : std::string();
}

// A Windows date or time picture ("d/M/yyyy", "h:mm:ss tt") in the layer's
// notation: minutes are n there, hours h in both clocks (an am/pm marker
// makes them 12-hour), names of days and months and the era are left out.
std::string FromLocalePicture(const std::string& picture, bool time)
{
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
        case 'd': if (run <= 2) out += std::string(run, 'd'); break;
        case 'M': out += std::string(run < 2 ? 1 : 2, 'm'); break;
        case 'y': out += run <= 2 ? "yy" : "yyyy"; break;
        case 'h': case 'H': out += std::string(run < 2 ? 1 : 2, 'h'); break;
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

TDateTime Now()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return EncodeDate(t.wYear, t.wMonth, t.wDay) + EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

} // namespace vcl
