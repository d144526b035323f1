// On POSIX systems the caller's code page is UTF-8 already.
#include "text_encoding.h"

#include <winapi.h>

namespace unz {

std::string OemToUtf8(const std::string& oem)
{
    // The stand-in converts the OEM code page to UTF-8: at most 3 bytes a byte.
    std::string out(oem.size() * 3 + 1, '\0');
    OemToCharBuffA(oem.data(), &out[0], DWORD(oem.size()));
    out.resize(out.find('\0'));
    return out;
}

std::string CallerToUtf8(const char* text)
{
    return text ? text : "";
}

std::string Utf8ToCaller(const std::string& text)
{
    return text;
}

} // namespace unz
