// UTF-8 and UTF-16, for the Windows calls that take wide-character names.
#pragma once

#include <string>

namespace unz {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

} // namespace unz
