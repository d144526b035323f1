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

// Why a name can't be a path below the base folder, or a component of it
// can't be written as itself.
enum class NameProblem {
    None,
    NulByte,
    Absolute,
    DriveLetter,
    LeadsOut,
    Empty,
    DataStream,         // a ':' (Windows)
    ForbiddenCharacter, // one Windows does not allow in names
    TrailingDotOrSpace, // which Windows drops, so the file would land under another name
    DeviceName,         // CON, NUL, COM1 and the like (Windows)
};

// The words for a problem of `component` (the whole name, or the part
// that has it).
std::string NameProblemText(NameProblem problem, const std::string& component);

// Splits a name into the components of a path below the base folder.
// '\' counts as a separator like '/'; empty and "." components drop out.
// Refused: an absolute name, a drive letter, a ".." component, a NUL
// byte, or nothing left.
NameProblem SafeComponents(const std::string& name, std::vector<std::string>& components);

// Whether one component of a name can be written on Windows as itself:
// refused are a ':' (it would name a data stream), the characters Windows
// does not allow, a trailing dot or space and the device names CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1-9 and LPT1-9 (and COM and LPT with a
// superscript 1, 2 or 3), with any extension.
NameProblem WindowsNameProblem(const std::string& component);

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
