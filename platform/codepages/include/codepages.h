// The OEM code pages this system reads names in, and the rule that picks
// one from the user's locale.  One table per code page, shared by the
// Windows stand-ins (libwin32's GetOEMCP and OemToChar...) and the unzip
// library on POSIX, so neither leans on the other.
#pragma once

#include <string>
#include <string_view>

namespace codepages {

// The OEM code page Windows gives the user's locale, read from LC_ALL,
// LC_CTYPE or LANG (the first one set): Thai 874, Russian 866, every
// other 437.
unsigned OemCodePageOfLocale();

// `oem` read in OEM code page 874, 866 or 437 (any other number is read as
// 437), as UTF-8: at most 3 bytes a byte.  A byte the code page leaves
// unassigned becomes U+FFFD.
std::string OemToUtf8(std::string_view oem, unsigned codePage);

} // namespace codepages
