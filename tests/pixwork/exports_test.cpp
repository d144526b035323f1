// The library as a host sees it: loaded at run time, the 22 names of the
// export list resolvable, nothing else of ours exported.
#include "support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::vector<std::pair<std::string, int>> DefExports()
{
    std::ifstream def(PIXWORK_DEF);
    std::vector<std::pair<std::string, int>> out;
    std::string line;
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
    ASSERT_EQ(list.size(), 22u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].second, int(i + 1)) << list[i].first;
    EXPECT_EQ(list.front().first, "PXW_BitmapToGrayScale");
    EXPECT_EQ(list.back().first, "PXW_AddWaterMark");
}

TEST(Exports, EveryListedNameResolvesWhenLoadedAtRunTime)
{
    void* lib = dlopen(PIXWORK_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const auto& e : DefExports())
        EXPECT_NE(dlsym(lib, e.first.c_str()), nullptr) << e.first;
    // Internal routines stay hidden.
    EXPECT_EQ(dlsym(lib, "_ZN3pxw12FadeBuffer24EPhPKhiii"), nullptr);

    using GetFadeFn = int (*)(BYTE, BYTE, BYTE);
    using CreateFn = HBITMAP (*)(int, int, const BYTE*);
    using GreyFn = void (*)(HBITMAP);
    auto getFade = reinterpret_cast<GetFadeFn>(dlsym(lib, "PXW_GetFade"));
    auto create = reinterpret_cast<CreateFn>(dlsym(lib, "PXW_create_DIB_24"));
    auto grey = reinterpret_cast<GreyFn>(dlsym(lib, "PXW_BitmapToGrayScale"));
    ASSERT_TRUE(getFade && create && grey);
    EXPECT_EQ(getFade(255, 255, 50), 254);
    const BYTE white[3] = {255, 255, 255};
    test::Bmp b(create(1, 1, white));
    grey(b);
    EXPECT_EQ(b.Px(0, 0)[0], 254);
    dlclose(lib);
}
