// Run-time library loading over dlopen, with the Windows naming rules.
#include "winapi.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string>

namespace {

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// "X.dll" (any case) becomes "X.so"; '\' separators become '/'.
std::string SharedObjectName(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const size_t n = name.size();
    if (n >= 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'd' && (name[n - 2] | 0x20) == 'l' &&
        (name[n - 1] | 0x20) == 'l')
        name.replace(n - 3, 3, "so");
    return name;
}

// Opens a library file; when the exact name is missing, a file of the
// folder whose name differs only in letter case is taken, as Windows
// ignores case in file names.
void* Open(const std::string& path)
{
    if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
        return h;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return nullptr;
    void* handle = nullptr;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, base.c_str()) == 0 && base != e->d_name) {
            handle = dlopen((dir + (dir.back() == '/' ? "" : "/") + e->d_name).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle)
                break;
        }
    }
    closedir(d);
    return handle;
}

std::atomic<UINT> g_errorMode{0};

} // namespace

extern "C" {

HMODULE WINAPI LoadLibraryA(LPCSTR name)
{
    if (!name || !*name)
        return nullptr;
    const std::string file = SharedObjectName(name);
    void* handle = nullptr;
    if (file.find('/') != std::string::npos) {
        handle = Open(file);
    } else {
        // The program's folder, then the system's search (the program's
        // run path, the system's libraries), and the current folder last,
        // as Windows' safe search order has it: a library planted in the
        // folder a user works in never stands in for an installed one.
        handle = Open(ProgramFolder() + file);
        if (!handle)
            handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            handle = Open("./" + file);
    }
    return static_cast<HMODULE>(handle);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name)
        return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    return module && dlclose(module) == 0 ? TRUE : FALSE;
}

UINT WINAPI SetErrorMode(UINT mode)
{
    return g_errorMode.exchange(mode);
}

} // extern "C"
