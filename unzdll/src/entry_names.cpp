#include "entry_names.h"

#include "archive.h"
#include "text_encoding.h"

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

bool OemHost(uint8_t host)
{
    return host == 0 || host == 6 || host == 11 || host == 14;
}

} // namespace

std::string DecodeName(const Entry& e, const std::string& unicodePath, bool unicodePathValid)
{
    if (e.flags & (1u << 11))
        return e.rawName;
    if (unicodePathValid)
        return unicodePath;
    const bool ascii = std::all_of(e.rawName.begin(), e.rawName.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A NUL byte stays in the name as stored, so the name is refused whole
    // rather than cut short by the conversion.
    if (ascii || !OemHost(e.Host()) || e.rawName.find('\0') != std::string::npos)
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

bool SafeComponents(const std::string& name, std::vector<std::string>& components,
                    std::string& why)
{
    components.clear();
    if (name.find('\0') != std::string::npos) {
        why = "its name holds a NUL byte";
        return false;
    }
    const std::string path = Slashes(name);
    if (!path.empty() && path[0] == '/') {
        why = "its name is an absolute path";
        return false;
    }
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        why = "its name starts with a drive letter";
        return false;
    }
    components = SplitComponents(path);
    if (std::find(components.begin(), components.end(), "..") != components.end()) {
        components.clear();
        why = "its name leads out of the folder (\"..\")";
        return false;
    }
    if (components.empty()) {
        why = "its name is empty";
        return false;
    }
    return true;
}

bool WindowsSafeComponent(const std::string& component, std::string& why)
{
    for (const char c : component) {
        const auto b = static_cast<unsigned char>(c);
        if (c == ':') {
            why = "its name holds a ':', which Windows takes for a data stream";
            return false;
        }
        if (b < 0x20 || std::strchr("<>\"|?*", c)) {
            why = "its name holds a character Windows does not allow in names";
            return false;
        }
    }
    if (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        why = "its name ends with a dot or a space, which Windows drops";
        return false;
    }
    // A device name stays a device with any extension ("nul.txt"), and
    // with spaces before it ("con .log").
    std::string stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                          stem[3] >= '1' && stem[3] <= '9';
    if (numbered || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        why = "its name is a Windows device name (" + stem + ")";
        return false;
    }
    return true;
}

bool WildcardMatch(const std::string& pattern, const std::string& name)
{
    // Iterative matching with one backtrack point for the last '*'.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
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

bool Selected(const std::vector<std::string>& specs, const std::string& name)
{
    if (specs.empty())
        return true;
    const std::string n = Slashes(name);
    for (const std::string& spec : specs) {
        const std::string s = Slashes(spec);
        if (s == n || WildcardMatch(s, n))
            return true;
    }
    return false;
}

} // namespace unz
