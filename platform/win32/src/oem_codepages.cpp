// The OEM code page calls over the shared code-page tables: the program's
// 8-bit code page is UTF-8 on POSIX.
#include "winapi.h"

#include "codepages.h"

#include <cstring>
#include <new>
#include <optional>

namespace {

// Writes the UTF-8 of `length` OEM bytes at dst, which may be src itself
// (the whole text is converted before anything is written).  Returns the
// bytes written; none when there was no memory for the conversion.
std::optional<size_t> ConvertOem(const char* src, size_t length, char* dst)
{
    try {
        const std::string utf8 = codepages::OemToUtf8({src, length}, GetOEMCP());
        std::memcpy(dst, utf8.data(), utf8.size());
        return utf8.size();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" {

UINT WINAPI GetOEMCP(void)
{
    return codepages::OemCodePageOfLocale();
}

BOOL WINAPI OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length)
{
    return src && dst && ConvertOem(src, length, dst) ? TRUE : FALSE;
}

BOOL WINAPI OemToCharA(LPCSTR src, LPSTR dst)
{
    if (!src || !dst)
        return FALSE;
    const std::optional<size_t> n = ConvertOem(src, std::strlen(src), dst);
    if (!n)
        return FALSE;
    dst[*n] = '\0';
    return TRUE;
}

} // extern "C"
