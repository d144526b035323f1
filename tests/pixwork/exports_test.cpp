// The library as a host sees it: loaded at run time, the 22 names of the
// export list resolvable, nothing else of ours exported.
#include "support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The library as a host loads it: by path, at run time.
#ifdef _WIN32
using Module = HMODULE;
Module OpenLibrary()
{
    return LoadLibraryA(PIXWORK_SO);
}
void* Symbol(Module m, const char* name)
{
    // The cast from FARPROC to void* gives both platforms the same Symbol signature, with null
    // meaning that the name is not exported.
    return reinterpret_cast<void*>(GetProcAddress(m, name));
}
void CloseLibrary(Module m)
{
    FreeLibrary(m);
}
#else
using Module = void*;
Module OpenLibrary()
{
    // RTLD_NOW binds undefined symbols during the load, so a missing dependency makes dlopen
    // return null here instead of failing at a later call.
    return dlopen(PIXWORK_SO, RTLD_NOW | RTLD_LOCAL);
}
void* Symbol(Module m, const char* name)
{
    return dlsym(m, name);
}
void CloseLibrary(Module m)
{
    dlclose(m);
}
#endif

std::vector<std::pair<std::string, int>> DefExports()
{
    std::ifstream def(PIXWORK_DEF);
    std::vector<std::pair<std::string, int>> out;
    std::string line;
    // Only a name and its ordinal may stand on the line: "PXW_X @7" gives ("PXW_X", 7), while
    // headings and entries with trailing keywords are skipped. The closing \s* also absorbs a
    // carriage return.
    const std::regex entry(R"(^\s*(PXW_\w+)\s+@(\d+)\s*$)");
    std::smatch m;
    while (std::getline(def, line))
        if (std::regex_match(line, m, entry))
            out.emplace_back(m[1], std::stoi(m[2]));
    return out;
}

} // namespace

TEST(Exports, ListHasTwentyTwoOrdinalsInOrder)
{
    const auto list = DefExports();
    // This has to be an ASSERT, because front() and back() below are undefined on an empty list,
    // which is what an unopened file yields.
    ASSERT_EQ(list.size(), 22u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].second, int(i + 1)) << list[i].first;
    EXPECT_EQ(list.front().first, "PXW_BitmapToGrayScale");
    EXPECT_EQ(list.back().first, "PXW_AddWaterMark");
}

TEST(Exports, EveryListedNameResolvesWhenLoadedAtRunTime)
{
    Module lib = OpenLibrary();
    ASSERT_NE(lib, nullptr);
    for (const auto& e : DefExports())
        EXPECT_NE(Symbol(lib, e.first.c_str()), nullptr) << e.first;
    // Internal routines stay hidden.
    EXPECT_EQ(Symbol(lib, "_ZN3pxw12FadeBuffer24EPhPKhiii"), nullptr);

    using GetFadeFn = int(PXW_CALL*)(BYTE, BYTE, BYTE);
    using CreateFn = HBITMAP(PXW_CALL*)(int, int, const BYTE*);
    using GreyFn = void(PXW_CALL*)(HBITMAP);
    // Lookup returns an untyped address, so these pointer types must repeat the exports'
    // parameters and calling convention exactly; the compiler cannot check them.
    auto getFade = reinterpret_cast<GetFadeFn>(Symbol(lib, "PXW_GetFade"));
    auto create = reinterpret_cast<CreateFn>(Symbol(lib, "PXW_create_DIB_24"));
    auto grey = reinterpret_cast<GreyFn>(Symbol(lib, "PXW_BitmapToGrayScale"));
    ASSERT_TRUE(getFade && create && grey);
    EXPECT_EQ(getFade(255, 255, 50), 254);
    const BYTE white[3] = {255, 255, 255};
    test::Bmp b(create(1, 1, white));
    grey(b);
    EXPECT_EQ(b.Px(0, 0)[0], 254);
    CloseLibrary(lib);
}
