// Entry names: decoding to UTF-8, turning them into safe relative paths,
// and matching them against the caller's names and patterns.
#pragma once

#include <string>
#include <vector>

namespace unz {

struct Entry;

// The entry's name in UTF-8: as stored when flagged UTF-8, from the Unicode
// path extra field when it belongs to this name, converted from the OEM
// code page for the hosts unz_names.h names, else as stored.
std::string DecodeName(const Entry& e, const std::string& unicodePath, bool unicodePathValid);

// The components of a path: '/' and '\' both separate; empty and "."
// components drop out; ".." stays.
std::vector<std::string> SplitComponents(const std::string& path);

// Why a name can't be a path below the base folder.
enum class NameProblem { None, NulByte, Absolute, DriveLetter, LeadsOut, Empty };

// Splits a name into the components of a path below the base folder.
// '\' counts as a separator like '/'; empty and "." components drop out.
// Refused, with the reason in words and as a code: an absolute name, a
// drive letter, a ".." component, a NUL byte, or nothing left.
NameProblem SafeComponents(const std::string& name, std::vector<std::string>& components, std::string& why);

// Whether one component of a name can be written on Windows as itself:
// refused, with the reason, are a ':' (it would name a data stream), the
// characters Windows does not allow, a trailing dot or space (dropped by
// the system, so the file would land under another name) and the device
// names CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9 and LPT1-9 (and COM
// and LPT with a superscript 1, 2 or 3), with any extension.
bool WindowsSafeComponent(const std::string& component, std::string& why);

// '*' matches any run of characters (separators included), '?' any one,
// "[...]" one of a class (ranges "a-z"; "[!...]" or "[^...]" negated).  A
// '[' without its ']' is itself.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Whether a name or pattern the caller gave picks the entry: the same name
// (separators '/' or '\'), or a pattern that matches it.
bool Selects(const std::string& spec, const std::string& name);

// True when no name or pattern is given or one of them picks the entry.
bool Selected(const std::vector<std::string>& specs, const std::string& name);

} // namespace unz
