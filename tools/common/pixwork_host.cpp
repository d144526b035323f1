/*
 * Loads the pixwork library at run time and fills a table of function pointers from its exports.
 * LoadPixwork opens the module through the platform's Open, then Resolve looks up one name after
 * another with Symbol. The module is not closed here, so the pointers stay usable.
 */
#include "pixwork_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>

namespace host {

namespace {

#ifdef _WIN32
using Module = HMODULE;
Module Open(std::string& error)
{
    Module m = LoadLibraryA("pixwork.dll");
    if (!m)
        error = "cannot load pixwork.dll";
    return m;
}
void* Symbol(Module m, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(m, name));
}
#else
using Module = void*;

// Keeps the trailing slash: "/opt/app/tool" gives "/opt/app/". When the link cannot be read the
// result is empty, and the names tried by Open then go through the loader's normal search.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// The run-time name, libpixwork.so.1, is all an installed library has;
// the unversioned link (a development file) is tried after it.
Module Open(std::string& error)
{
    const std::string folder = ProgramFolder();
    for (const char* name : {"libpixwork.so.1", "libpixwork.so"}) {
        // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
        if (Module m = dlopen((folder + name).c_str(), RTLD_NOW | RTLD_LOCAL))
            return m;
    }
    if (Module m = dlopen("libpixwork.so.1", RTLD_NOW | RTLD_LOCAL))
        return m;
    // The reason the run-time name was not found is the one to give.
    const char* why = dlerror();
    // dlerror is read before the last dlopen, because a further failure would replace its text.
    // The message is set even if that last try succeeds, so the return value decides.
    error = std::string("cannot load ") + (why ? why : "libpixwork.so.1");
    if (Module m = dlopen("libpixwork.so", RTLD_NOW | RTLD_LOCAL))
        return m;
    return nullptr;
}

void* Symbol(Module m, const char* name)
{
    return dlsym(m, name);
}
#endif

template <typename Fn>
bool Resolve(Module m, const char* name, Fn& fn, std::string& error)
{
    fn = reinterpret_cast<Fn>(Symbol(m, name));
    if (!fn)
        error = std::string("libpixwork has no export ") + name;
    return fn != nullptr;
}

} // namespace

bool LoadPixwork(Pixwork& api, std::string& error)
{
    Module m = Open(error);
    if (!m)
        return false;
    // The chain stops at the first missing export, which the error then names; that pointer is
    // null and the ones after it are untouched, so the table is complete only when this returns
    // true.
    return Resolve(m, "PXW_BitmapToGrayScale", api.BitmapToGrayScale, error) &&
           Resolve(m, "PXW_BitmapToRed", api.BitmapToRed, error) &&
           Resolve(m, "PXW_BitmapToGreen", api.BitmapToGreen, error) &&
           Resolve(m, "PXW_BitmapToBlue", api.BitmapToBlue, error) &&
           Resolve(m, "PXW_FadeBitmap", api.FadeBitmap, error) &&
           Resolve(m, "PXW_FadeBufferColor24", api.FadeBufferColor24, error) &&
           Resolve(m, "PXW_CreateBitmapBlure", api.CreateBitmapBlure, error) &&
           Resolve(m, "PXW_DrawTransparent", api.DrawTransparent, error) &&
           Resolve(m, "PXW_MixBitmap", api.MixBitmap, error) && Resolve(m, "PXW_ResizeImage", api.ResizeImage, error) &&
           Resolve(m, "PXW_create_DIB_24", api.create_DIB_24, error) &&
           Resolve(m, "PXW_AddWaterMark", api.AddWaterMark, error);
}

} // namespace host
