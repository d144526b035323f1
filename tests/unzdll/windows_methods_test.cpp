// The unzip library on Windows reads what it reads on Linux: archives made
// by 7-Zip with every method it writes into a zip archive (bzip2, LZMA, xz,
// Deflate64, WinZip AES-256 over deflate and over LZMA), zstd entries, and a
// 300 MiB deflate entry decoded in one call.  The set is made on the Linux
// side by make_7zip_set.py; UNZ_TEST_7ZIP_SET names its folder.
#include "support/temp_dir.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testutil::TempDir;
using unztest::Extract;
using unztest::Result;
using unztest::Script;

fs::path SetFolder()
{
    const char* set = std::getenv("UNZ_TEST_7ZIP_SET");
    return set ? fs::path(set) : fs::path();
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

Script WithPassword(const fs::path& set)
{
    Script s;
    s.password = ReadAll(set / "password.txt");
    return s;
}

std::vector<fs::path> ArchivesIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path());
    return out;
}

// Every file of `expected` is in `got` with the same bytes, and nothing else is.
void ExpectSameFiles(const fs::path& expected, const fs::path& got)
{
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(expected)) {
        if (!e.is_regular_file())
            continue;
        ++files;
        const fs::path rel = fs::relative(e.path(), expected);
        EXPECT_TRUE(ReadAll(got / rel) == ReadAll(e.path())) << rel.string();
    }
    size_t found = 0;
    for (const auto& e : fs::recursive_directory_iterator(got))
        found += e.is_regular_file();
    EXPECT_EQ(found, files);
}

// Equal files, compared a piece at a time: a 32-bit process holds no two
// copies of 300 MiB.
bool SameContents(const fs::path& a, const fs::path& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    while (fa && fb) {
        fa.read(x.data(), std::streamsize(x.size()));
        fb.read(y.data(), std::streamsize(y.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(x.begin(), x.begin() + fa.gcount(), y.begin()))
            return false;
    }
    return fa.eof() && fb.eof();
}

#define REQUIRE_SET(set)                                                                                               \
    if ((set).empty())                                                                                                 \
    GTEST_SKIP() << "UNZ_TEST_7ZIP_SET names no set (tests/unzdll/make_7zip_set.py makes one)"

} // namespace

TEST(MadeBy7Zip, EveryMethodExtractsByteIdentical)
{
    const fs::path set = SetFolder();
    REQUIRE_SET(set);
    const auto archives = ArchivesIn(set / "archives");
    EXPECT_EQ(archives.size(), 7u);
    for (const fs::path& archive : archives) {
        SCOPED_TRACE(archive.filename().string());
        TempDir t;
        const Result r = Extract(archive.string(), t.path, WithPassword(set));
        EXPECT_EQ(r.Count(UNZ_ACTION_SKIPPED), 0u) << r.Messages();
        EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 0u) << r.Messages();
        ExpectSameFiles(set / "src", t.path);
    }
}

TEST(MadeBy7Zip, ADamagedEntryOfEveryMethodAsksTheDamagedFileQuestion)
{
    const fs::path set = SetFolder();
    REQUIRE_SET(set);
    for (const fs::path& archive : ArchivesIn(set / "damaged")) {
        SCOPED_TRACE(archive.filename().string());
        TempDir t;
        Script s = WithPassword(set);
        s.keepDamaged = 0; // no: the damaged file is not kept
        const Result r = Extract(archive.string(), t.path, s);
        EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 1u) << r.Messages();
        EXPECT_EQ(r.Count(UNZ_ACTION_SKIPPED), 1u) << r.Messages();
        // The damaged file is not there; the others are whole.
        EXPECT_FALSE(fs::exists(fs::path(t.path) / "random.bin"));
        EXPECT_TRUE(ReadAll(fs::path(t.path) / "text.txt") == ReadAll(set / "src" / "text.txt"));
    }
}

TEST(MadeBy7Zip, A300MiBDeflateEntryIsDecodedWhole)
{
    const fs::path set = SetFolder();
    REQUIRE_SET(set);
    if (!fs::exists(set / "big" / "big.zip"))
        GTEST_SKIP() << "the set was made without --big";
    TempDir t;
    const Result r = Extract((set / "big" / "big.zip").string(), t.path);
    EXPECT_EQ(r.Count(UNZ_ACTION_SKIPPED), 0u) << r.Messages();
    EXPECT_TRUE(SameContents(set / "big" / "big.bin", fs::path(t.path) / "big.bin"));
}
