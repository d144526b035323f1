// Files, folders and file handles on Windows, through the ANSI calls.
#include "platform.h"
#include "vcl/sysutils.h"

#include "winapi.h"

namespace vcl {

namespace {

// The layer's handles are ints, as the platform's were: kernel handles fit
// in 32 bits on 64-bit Windows too, and INVALID_HANDLE_VALUE is -1.
HANDLE ToHandle(int handle)
{
    // Going through intptr_t extends the sign, so the int -1 becomes INVALID_HANDLE_VALUE again on
    // 64-bit Windows.
    return reinterpret_cast<HANDLE>(intptr_t(handle));
}

int FromHandle(HANDLE handle)
{
    return int(reinterpret_cast<intptr_t>(handle));
}

DWORD Attributes(const std::string& name)
{
    // An empty name gets the same answer as a missing file, so callers have one failure value to
    // test.
    return name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(name.c_str());
}

std::string SystemMessage(DWORD code)
{
    // With ALLOCATE_BUFFER the system allocates the text and stores its address here, hence the
    // odd cast below and the LocalFree once it is copied. IGNORE_INSERTS leaves marks such as %1
    // alone, as there are no arguments to fill them.
    char* text = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : "System error " + std::to_string(code);
    LocalFree(text);
    // The system's texts end in a full stop and a line break.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace

namespace platform {

std::string ProgramPath()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // When the buffer is too small the call returns its full size, so the second test gives an
    // empty string rather than a path cut short.
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

bool IsPathDelimiter(char c)
{
    return c == '\\' || c == '/';
}

bool EndsFolderPart(char c)
{
    // The colon counts too, so "C:a.txt" splits into "C:" and "a.txt".
    return IsPathDelimiter(c) || c == DriveDelim;
}

std::string LastErrorMessage()
{
    // Has to be asked for right after the failing call, since later system calls may overwrite the
    // code.
    return SystemMessage(GetLastError());
}

std::optional<std::string> ModuleString(int identifier)
{
    // With no buffer, LoadStringW points into the loaded resource.
    const wchar_t* text = nullptr;
    const int n = LoadStringW(GetModuleHandleW(nullptr), UINT(identifier), reinterpret_cast<LPWSTR>(&text), 0);
    // An identifier without a string gives 0, and LoadResString then tries the registered table.
    if (n <= 0 || !text)
        return std::nullopt;
    // The first conversion only measures. As n is passed explicitly, the count has no terminator
    // in it, and the loaded text isn't relied on to have one.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, n, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_ACP, 0, text, n, &out[0], bytes, nullptr, nullptr);
    return out;
}

} // namespace platform

void LoadProgramCommandLine(int, const char* const*)
{
    // The program's own name comes first; ParamStr(0) is its full path.
    const std::vector<std::string> words = SplitCommandLine(GetCommandLineA());
    // These pointers lead into words, which must stay alive and unchanged until SetCommandLine has
    // copied the texts.
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    SetCommandLine(int(argv.size()), argv.data());
}

bool FileExists(const std::string& name)
{
    const DWORD a = Attributes(name);
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit among them, so it must be
    // ruled out before a bit is tested. In DirectoryExists a missing name would otherwise pass for
    // a folder.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& name)
{
    const DWORD a = Attributes(name);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& dir)
{
    if (dir.empty())
        throw EInOutError("Unable to create directory", 0);
    std::string path = dir;
    while (path.size() > 1 && platform::IsPathDelimiter(path.back()))
        path.pop_back();
    // A drive or share root can't be made: it is there or not.
    const std::string drive = ExtractFileDrive(path);
    // "C:\" was stripped to "C:" above, no longer than its drive, so this is where the recursion
    // ends. The delimiter is put back because "C:" alone means the current folder of that drive.
    if (path.size() <= drive.size())
        return DirectoryExists(IncludeTrailingPathDelimiter(drive));
    if (DirectoryExists(path))
        return true;
    const std::string parent = ExtractFilePath(path);
    // The parent comes with its trailing delimiter, which the inner call strips. A plain name such
    // as "a" has no parent and is made directly in the current folder.
    if (!parent.empty() && !ForceDirectories(parent))
        return false;
    // The second look accepts a folder that someone else made since the check above.
    return CreateDirectoryA(path.c_str(), nullptr) || DirectoryExists(path);
}

bool DeleteFile(const std::string& name)
{
    return FileExists(name) && DeleteFileA(name.c_str());
}

void ChDir(const std::string& dir)
{
    if (!SetCurrentDirectoryA(dir.c_str())) {
        // Read before the message is built, as the calls made for that can replace the code.
        const DWORD e = GetLastError();
        throw EInOutError("I/O error " + std::to_string(e) + ": " + SystemMessage(e), int(e));
    }
}

std::string GetCurrentDir()
{
    char buf[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // For a buffer that is too small the call returns the size it needs, so n is checked against
    // the buffer before it is used as a length.
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string ExpandFileName(const std::string& name)
{
    if (name.empty())
        return name;
    char buf[MAX_PATH];
    const DWORD n = GetFullPathNameA(name.c_str(), sizeof buf, buf, nullptr);
    // On failure, or with a result too long for the buffer, the name comes back unexpanded.
    return n > 0 && n < sizeof buf ? std::string(buf, n) : name;
}

int FileOpen(const std::string& name, unsigned mode)
{
    static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    // Compat and exclusive share nothing; deny-write lets others read,
    // deny-read lets them write, deny-none both.
    static const DWORD share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // The low two bits choose the access and the next four the sharing: 0x21 gives a = 1 and s =
    // 2, writing while others may read. Values past the ends of the tables are refused below.
    const unsigned a = mode & 3, s = (mode & 0xF0) >> 4;
    if (a > 2 || s > 4)
        return -1;
    const HANDLE h =
        CreateFileA(name.c_str(), access[a], share[s], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open gives INVALID_HANDLE_VALUE, which becomes -1, the same failure value as on
    // POSIX.
    return FromHandle(h);
}

int FileCreate(const std::string& name)
{
    // CREATE_ALWAYS empties an existing file, and a share mode of 0 keeps other openers out until
    // the handle is closed.
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return FromHandle(h);
}

int32_t FileSeek(int handle, int32_t offset, int origin)
{
    // As on POSIX, the cast selects the 64-bit overload, and the result is cut to its low 32 bits.
    const int64_t r = FileSeek(handle, int64_t(offset), origin);
    return int32_t(uint32_t(uint64_t(r)));
}

int64_t FileSeek(int handle, int64_t offset, int origin)
{
    static const DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (handle == -1 || origin < 0 || origin > 2)
        return -1;
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    // The new position comes back through its own variable, so the return value is free to signal
    // failure and large offsets need no special case.
    if (!SetFilePointerEx(ToHandle(handle), distance, &position, method[origin]))
        return -1;
    return position.QuadPart;
}

int FileRead(int handle, void* buffer, int count)
{
    if (count <= 0)
        return 0;
    DWORD n = 0;
    // At the end of a file ReadFile succeeds with n at 0, so 0 means no more data and -1 means an
    // error.
    return ReadFile(ToHandle(handle), buffer, DWORD(count), &n, nullptr) ? int(n) : -1;
}

int FileWrite(int handle, const void* buffer, int count)
{
    if (count <= 0)
        return 0;
    DWORD n = 0;
    return WriteFile(ToHandle(handle), buffer, DWORD(count), &n, nullptr) ? int(n) : -1;
}

void FileClose(int handle)
{
    // -1 is the result of a failed open, so there is nothing to close.
    if (handle != -1)
        CloseHandle(ToHandle(handle));
}

std::string ExtractFileDrive(const std::string& path)
{
    if (path.size() >= 2 && path[1] == DriveDelim)
        return path.substr(0, 2);
    // \\server\share: up to the delimiter after the share's name.
    if (path.size() > 2 && platform::IsPathDelimiter(path[0]) && platform::IsPathDelimiter(path[1])) {
        // Either slash is accepted: "\\srv\share\dir" gives "\\srv\share", and "\\srv" alone comes
        // back whole.
        const size_t server = path.find_first_of("\\/", 2);
        if (server == std::string::npos)
            return path;
        const size_t share = path.find_first_of("\\/", server + 1);
        return share == std::string::npos ? path : path.substr(0, share);
    }
    return {};
}

bool IsRelativePath(const std::string& path)
{
    // A drive is enough to make a path not relative, even "C:a", which has no delimiter after the
    // colon. "\a" isn't relative either, while "a\b" and the empty path are.
    return ExtractFileDrive(path).empty() && (path.empty() || !platform::IsPathDelimiter(path[0]));
}

} // namespace vcl
