// Command line, texts and the parts of paths; the platform's files and
// folders are in runtime_posix.cpp and runtime_win32.cpp.
#include "platform.h"
#include "vcl/sysutils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

namespace vcl {

namespace {

std::vector<std::string>& Arguments()
{
    // Built on the first call, so it is ready even for code that runs while other statics are
    // being initialised. SetCommandLine fills it; ParamStr and ParamCount read it.
    static std::vector<std::string> args;
    return args;
}

} // namespace

// Quotes only group: they are dropped, and may open and close in the middle of an argument. The
// line "C:\My App\a.exe" /x"1 2" gives two arguments, C:\My App\a.exe and /x1 2. A backslash is an
// ordinary character here.
std::vector<std::string> SplitCommandLine(const std::string& line)
{
    // Without the cast, bytes above 127 would be negative where char is signed, and accented
    // letters would split arguments.
    const auto separates = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        // Separators and empty pairs of quotes before an argument.
        for (;;) {
            while (i < n && separates(line[i]))
                ++i;
            if (i + 1 < n && line[i] == '"' && line[i + 1] == '"')
                i += 2;
            else
                break;
        }
        if (i == n)
            return out;
        std::string arg;
        while (i < n && !separates(line[i])) {
            if (line[i] != '"') {
                arg += line[i++];
                continue;
            }
            const size_t close = line.find('"', i + 1);
            // A quote that is not closed runs to the end of the line.
            const size_t end = close == std::string::npos ? n : close;
            arg.append(line, i + 1, end - i - 1);
            i = close == std::string::npos ? n : close + 1;
        }
        out.push_back(std::move(arg));
    }
}

void SetCommandLine(int argc, const char* const* argv)
{
    auto& args = Arguments();
    args.clear();
    // Starts at 1 to leave out the program's name, so args[0] is what ParamStr(1) returns. Null
    // and empty arguments are dropped, which moves later ones down by one.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && *argv[i])
            args.push_back(argv[i]);
}

std::string ParamStr(int index)
{
    if (index == 0)
        return platform::ProgramPath();
    const auto& args = Arguments();
    if (index < 0 || size_t(index) > args.size())
        return {};
    return args[size_t(index) - 1];
}

int ParamCount()
{
    return int(Arguments().size());
}

std::string Trim(const std::string& s)
{
    size_t first = 0, last = s.size();
    // The test against last stops the scan on a string of blanks alone, which then comes out
    // empty.
    while (first < last && static_cast<unsigned char>(s[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32)
        --last;
    return s.substr(first, last - first);
}

int StrToIntDef(const std::string& s, int fallback)
{
    const std::string t = Trim(s);
    if (t.empty())
        return fallback;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old ERANGE would spoil
    // a good number.
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    // The whole text must be a number: " 42 " gives 42, while "42x" stops at the x and gives the
    // fallback. The comparison with the int limits matters where long is wider than int.
    if (*end || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return fallback;
    return int(v);
}

namespace {

// The position of the last character that ends the folder part, or npos.
size_t FolderPartEnd(const std::string& path)
{
    // i is one past the character looked at, so the unsigned counter can stop at 0 without
    // wrapping round.
    for (size_t i = path.size(); i > 0; --i)
        if (platform::EndsFolderPart(path[i - 1]))
            return i - 1;
    return std::string::npos;
}

} // namespace

std::string ExtractFilePath(const std::string& path)
{
    // The delimiter stays with the folder: "/a/b.txt" splits into "/a/" here and "b.txt" in
    // ExtractFileName, and the two joined give the path again.
    const size_t end = FolderPartEnd(path);
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const size_t end = FolderPartEnd(path);
    return end == std::string::npos ? path : path.substr(end + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    const size_t end = FolderPartEnd(path);
    const size_t dot = path.rfind('.');
    // A dot in a folder's name is no extension: in "/a.b/c" the dot is at 2 and the folder part
    // ends at 4, so ".txt" is appended and gives "/a.b/c.txt". ext brings its own dot.
    if (dot == std::string::npos || (end != std::string::npos && dot < end))
        return path + ext;
    return path.substr(0, dot) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    return !path.empty() && platform::IsPathDelimiter(path.back()) ? path : path + PathDelim;
}

namespace {

std::map<int, std::string>& StringTable()
{
    static std::map<int, std::string> table;
    return table;
}

} // namespace

void RegisterStringTable(const TResStringRec* table, size_t count)
{
    // A later registration of the same identifier replaces the earlier text.
    for (size_t i = 0; i < count; ++i)
        StringTable()[table[i].Identifier] = table[i].Text;
}

std::string LoadResString(int identifier)
{
    // The module's own string wins over a registered one; the exception comes only when neither
    // has the identifier.
    if (auto text = platform::ModuleString(identifier))
        return *text;
    auto it = StringTable().find(identifier);
    if (it == StringTable().end())
        throw EResNotFound("Resource " + std::to_string(identifier) + " not found");
    return it->second;
}

} // namespace vcl
