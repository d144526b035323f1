// On Windows names go through UTF-16: the OEM and ANSI code pages are the
// system's, whatever the archive's host used.
#include "text_encoding.h"
#include "wide_text.h"

#include <windows.h>

namespace unz {

namespace {

// Converts in two calls: the first gives the length, the second fills a string of that size. When
// the first fails, the result is empty.
std::wstring ToWide(UINT codePage, const std::string& text)
{
    // The system call fails on a length of 0, so an empty text is answered here.
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &wide[0], n);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return {};
    // CP_UTF8 demands that the last two arguments be null; for other code pages null picks the
    // system's default character for what they lack.
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), &text[0], n, nullptr, nullptr);
    return text;
}

} // namespace

std::wstring Widen(const std::string& utf8)
{
    return ToWide(CP_UTF8, utf8);
}

std::string Narrow(const std::wstring& wide)
{
    return FromWide(CP_UTF8, wide);
}

std::string OemToUtf8(const std::string& oem)
{
    return Narrow(ToWide(CP_OEMCP, oem));
}

std::string CallerToUtf8(const char* text)
{
    // Null is caught first, since ToWide's std::string can't be built from it.
    return text ? Narrow(ToWide(CP_ACP, text)) : std::string();
}

std::string Utf8ToCaller(const std::string& text)
{
    return FromWide(CP_ACP, Widen(text));
}

} // namespace unz
