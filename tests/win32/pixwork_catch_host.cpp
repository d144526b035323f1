// A host program of pixwork.dll, built on its own and loading the library
// at run time as any host does: the size-mismatch error thrown inside the
// library must reach this program's catch.  Exit 0 when it does.
#include "pixwork.h"

#include <cstdio>
#include <cstring>

int main()
{
    HMODULE lib = LoadLibraryA("pixwork.dll");
    if (!lib) {
        std::printf("pixwork.dll not loaded\n");
        return 2;
    }
    auto create =
        reinterpret_cast<PXW_create_DIB_24_fn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "PXW_create_DIB_24")));
    auto fade =
        reinterpret_cast<PXW_FadeBitmap_fn>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "PXW_FadeBitmap")));
    if (!create || !fade) {
        std::printf("exports missing\n");
        return 2;
    }
    HBITMAP a = create(4, 4, nullptr), b = create(5, 4, nullptr);
    int status = 1;
    try {
        fade(a, b, 50);
        std::printf("no exception\n");
    } catch (const char* text) {
        std::printf("caught: %s\n", text);
        status = text && *text ? 0 : 1;
    }
    DeleteObject(a);
    DeleteObject(b);
    FreeLibrary(lib);
    return status;
}
