#include "win32_files.h"

#include "wide_text.h"

namespace unz {

std::string SystemErrorText(DWORD code)
{
    wchar_t text[512] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   DWORD(sizeof text / sizeof text[0]), nullptr);
    std::string s = Narrow(std::wstring(text, n));
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == '.' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

std::wstring LongPath(const std::string& utf8)
{
    const std::wstring given = Widen(utf8);
    if (given.compare(0, 4, L"\\\\?\\") == 0)
        return given;
    // Asked with no buffer, the call returns the size with the terminator; the second call returns
    // the length without it, so a good result is below n.
    const DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    const DWORD made = n ? GetFullPathNameW(given.c_str(), n, &full[0], nullptr) : 0;
    if (made == 0 || made >= n)
        return given;
    full.resize(made);
    // \\server\share becomes \\?\UNC\server\share.
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace unz
