// Deflate entries through a streaming decoder alone: this test runs beside
// a build of the library that decodes no entry in one call, streaming with
// zlib (the Windows build's decoder) or with ISA-L.
#include "made_by_7zip.h"

#include <gtest/gtest.h>

using fixtures::Files;
using testutil::TempDir;
using namespace unztest;

TEST(UnzStreamedDeflate, SevenZipArchivesComeOutWhole)
{
    struct Row {
        const char* options;
        std::string password;
    };
    const Row rows[] = {
        {"-mm=Deflate", ""},
        {"-mm=Deflate -mx=9", ""},
        {"-mm=Deflate -mem=AES256", "correct horse"},
    };
    const Files files = {{"text.txt", fixtures::Text(200000)},
                         {"far.bin", fixtures::FarRepeats(300000, 5)},
                         {"tiny.bin", fixtures::Noise(20, 9)},
                         {"large.txt", fixtures::Text(3 << 20)}, // decoded beside its writing
                         {"sub/empty", ""}};
    TempDir t;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        const std::string zip = t / ("r" + std::to_string(++n) + ".zip");
        const std::string password = row.password.empty() ? "" : " -p'" + row.password + "'";
        ASSERT_TRUE(fixtures::SevenZip(files, row.options + password, zip));
        Script s;
        s.password = row.password;
        const std::string out = t / ("out" + std::to_string(n));
        const Result r = Extract(zip, out, s);
        fixtures::ExpectExtracted(r, out, files);
        EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 0u);
    }
}
