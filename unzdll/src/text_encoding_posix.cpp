// On POSIX systems the caller's code page is UTF-8 already.
#include "text_encoding.h"

#include "codepages.h"

namespace unz {

std::string OemToUtf8(const std::string& oem)
{
    return codepages::OemToUtf8(oem, codepages::OemCodePageOfLocale());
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
