// How a command line is split into ParamStr's arguments, on every platform:
// installers on Windows write folders that end in a backslash, inside
// quotes.
#include "vcl/sysutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vcl::SplitCommandLine;
using Words = std::vector<std::string>;

TEST(CommandLine, SplitsByTheLayersRules)
{
    const struct {
        const char* line;
        Words words;
    } cases[] = {
        // No escape character: a backslash before a closing quote stays.
        {R"(korrin.exe -x "C:\My App\" C:\p.zip C:\run.exe)",
         {"korrin.exe", "-x", R"(C:\My App\)", R"(C:\p.zip)", R"(C:\run.exe)"}},
        {R"("C:\Program Files\k.exe" a\\"b c"\ d)", {R"(C:\Program Files\k.exe)", R"(a\\b c\)", "d"}},
        // Tabs and other control characters separate.
        {"p\ta\x01"
         "b\r\nc   ",
         {"p", "a", "b", "c"}},
        // Quotes group anywhere in an argument and are removed.
        {R"(p x"y z"w "")", {"p", "xy zw"}},
        // An empty pair at the start is skipped: the next argument moves up.
        {R"(p "" dest "" "" pack.zip)", {"p", "dest", "pack.zip"}},
        {R"(p """a b" c)", {"p", "a b", "c"}},
        // An unclosed quote runs to the end.
        {R"(p "a b)", {"p", "a b"}},
        {R"(p a"")", {"p", "a"}},
        {"", {}},
        {"   \t ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}
