#include "entry_names.h"

#include "archive.h"
#include "text_encoding.h"
#include "unz_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace unz {

namespace {

std::string Slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

} // namespace

std::string DecodeName(const Entry& e, const std::string& unicodePath, bool unicodePathValid)
{
    if (e.flags & (1u << 11))
        return e.rawName;
    if (unicodePathValid)
        return unicodePath;
    const bool ascii =
        std::all_of(e.rawName.begin(), e.rawName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A NUL byte stays in the name as stored, so the name is refused whole
    // rather than cut short by the conversion.
    if (ascii || !UnzNamesAreOem(uint8_t(e.versionMadeBy), e.Host()) || e.rawName.find('\0') != std::string::npos)
        return e.rawName;
    return OemToUtf8(e.rawName);
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    const std::string p = Slashes(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        std::string part = p.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

NameProblem SafeComponents(const std::string& name, std::vector<std::string>& components)
{
    components.clear();
    if (name.find('\0') != std::string::npos)
        return NameProblem::NulByte;
    const std::string path = Slashes(name);
    if (!path.empty() && path[0] == '/')
        return NameProblem::Absolute;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return NameProblem::DriveLetter;
    components = SplitComponents(path);
    if (std::find(components.begin(), components.end(), "..") != components.end()) {
        components.clear();
        return NameProblem::LeadsOut;
    }
    return components.empty() ? NameProblem::Empty : NameProblem::None;
}

namespace {

// Whether Windows takes `stem` (a name in upper case without its extension
// and trailing spaces) for a device in its ordinary path form.
bool IsWindowsDeviceName(const std::string& stem)
{
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // COM and LPT take the digits 1 to 9 and, as Windows counts digits,
    // the superscripts one, two and three (UTF-8 here).
    static const char* const kPorts[] = {"COM", "LPT"};
    static const char* const kPortNumbers[] = {"1", "2", "3", "4",        "5",        "6",
                                               "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    for (const char* device : kDevices)
        if (stem == device)
            return true;
    for (const char* port : kPorts)
        for (const char* number : kPortNumbers)
            if (stem == std::string(port) + number)
                return true;
    return false;
}

// The component as Windows matches device names: up to its first dot,
// without trailing spaces, in upper case.
std::string DeviceStem(const std::string& component)
{
    std::string stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return stem;
}

} // namespace

NameProblem WindowsNameProblem(const std::string& component)
{
    for (const char c : component) {
        if (c == ':')
            return NameProblem::DataStream;
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>\"|?*", c))
            return NameProblem::ForbiddenCharacter;
    }
    if (!component.empty() && (component.back() == '.' || component.back() == ' '))
        return NameProblem::TrailingDotOrSpace;
    // A device name stays a device with any extension ("nul.txt"), and
    // with spaces before it ("con .log").
    return IsWindowsDeviceName(DeviceStem(component)) ? NameProblem::DeviceName : NameProblem::None;
}

std::string NameProblemText(NameProblem problem, const std::string& component)
{
    switch (problem) {
    case NameProblem::None: break;
    case NameProblem::NulByte: return "its name holds a NUL byte";
    case NameProblem::Absolute: return "its name is an absolute path";
    case NameProblem::DriveLetter: return "its name starts with a drive letter";
    case NameProblem::LeadsOut: return "its name leads out of the folder (\"..\")";
    case NameProblem::Empty: return "its name is empty";
    case NameProblem::DataStream: return "its name holds a ':', which Windows takes for a data stream";
    case NameProblem::ForbiddenCharacter: return "its name holds a character Windows does not allow in names";
    case NameProblem::TrailingDotOrSpace: return "its name ends with a dot or a space, which Windows drops";
    case NameProblem::DeviceName: return "its name is a Windows device name (" + DeviceStem(component) + ")";
    }
    return "";
}

namespace {

// The class "[...]" at pattern[p] against c: whether c is in it, and `next`
// the index past its ']'.  False with next == p when there is no ']': the
// '[' is then an ordinary character.
bool ClassMatch(const std::string& pattern, size_t p, char c, size_t& next)
{
    size_t i = p + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated)
        ++i;
    bool in = false;
    // A ']' right after the opening is one of the class.
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        const auto lo = static_cast<unsigned char>(pattern[i]);
        auto hi = lo;
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            hi = static_cast<unsigned char>(pattern[i + 2]);
            i += 3;
        } else {
            ++i;
        }
        const auto b = static_cast<unsigned char>(c);
        in = in || (lo <= b && b <= hi);
    }
    if (i >= pattern.size()) {
        next = p;
        return false;
    }
    next = i + 1;
    return in != negated;
}

} // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name)
{
    // Iterative matching with one backtrack point for the last '*'.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        size_t next = p + 1;
        bool one = false; // pattern[p] matches name[n] alone
        if (p < pattern.size() && pattern[p] != '*') {
            if (pattern[p] == '[') {
                one = ClassMatch(pattern, p, name[n], next);
                if (next == p) { // no class: a plain '['
                    next = p + 1;
                    one = name[n] == '[';
                }
            } else {
                one = pattern[p] == '?' || pattern[p] == name[n];
            }
        }
        if (one) {
            p = next;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool Selects(const std::string& spec, const std::string& name)
{
    const std::string s = Slashes(spec), n = Slashes(name);
    return s == n || WildcardMatch(s, n);
}

bool Selected(const std::vector<std::string>& specs, const std::string& name)
{
    if (specs.empty())
        return true;
    return std::any_of(specs.begin(), specs.end(), [&](const std::string& s) { return Selects(s, name); });
}

} // namespace unz
