// Sizes the directory declares: a size no method could make of an entry's
// stored bytes damages that entry alone, believable ones are what the
// free space must hold, and their sums never wrap.
#include "packers.h"
#include "size_bounds.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

using testutil::TempDir;
using testzip::File;
using namespace unztest;

namespace {

// The entry as it declares `size` through its zip64 field.
testzip::Entry Claiming(testzip::Entry e, uint64_t size)
{
    e.claimSize = 0xFFFFFFFF;
    e.extra = std::string("\x01\x00\x08\x00", 4);
    for (int i = 0; i < 8; ++i)
        e.extra += char(size >> (8 * i));
    return e;
}

std::string Zip(const TempDir& t, std::vector<testzip::Entry> entries)
{
    testzip::Archive a;
    a.entries = std::move(entries);
    testzip::WriteFile(t / "a.zip", testzip::Build(a));
    return t / "a.zip";
}

} // namespace

TEST(DeclaredSizes, ALyingSizeDamagesOnlyItsEntry)
{
    TempDir t;
    testzip::Entry deflated = File("c.txt", std::string(5000, 'c'));
    deflated.method = 8;
    const std::string archive =
        Zip(t, {File("a.txt", "alpha"), Claiming(File("liar.bin", "tiny"), uint64_t(1) << 54), deflated});
    const Result r = Extract(archive, t / "out");
    EXPECT_EQ(r.count, 2) << r.Messages();
    EXPECT_EQ(testzip::ReadFile(t / "out/a.txt"), "alpha");
    EXPECT_EQ(testzip::ReadFile(t / "out/c.txt"), deflated.data);
    EXPECT_EQ(r.Messages(),
              "skipping \"liar.bin\": it claims 18014398509481984 bytes, more than its 4 stored bytes can hold\n");
    std::vector<uint32_t> skipped;
    for (const Report& rep : r.reports)
        if (rep.action == UNZ_ACTION_SKIPPED)
            skipped.push_back(rep.value);
    EXPECT_EQ(skipped, std::vector<uint32_t>{UNZ_SKIP_DAMAGED});
    EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 1u);
    // Only the believable sizes are the batch's bytes.
    EXPECT_EQ(r.Sum(UNZ_ACTION_BYTE_COUNT), 5u + 5000u);
}

TEST(DeclaredSizes, SelectedBytesStopAtTheLargestCount)
{
    // PPMd entries: no bound on what they make, so any size is believable;
    // together these two wrap round to 8.
    testzip::Entry one = Claiming(File("one", "x"), uint64_t(1) << 63);
    testzip::Entry two = Claiming(File("two", "y"), (uint64_t(1) << 63) + 8);
    one.method = two.method = 98;
    TempDir t;
    Script test;
    test.options = UNZ_OPT_TEST;
    const Result r = Extract(Zip(t, {one, two}), t / "never", test);
    EXPECT_EQ(r.Sum(UNZ_ACTION_BYTE_COUNT), 0xFFFFFFFFu) << r.Messages();
}

// Each method's bound holds what its encoder makes of data it packs best:
// a sound entry is never taken for a liar.
TEST(DeclaredSizes, EveryMethodsBestStaysBelievable)
{
    const std::string zeros(16 << 20, '\0');
    const struct {
        const char* what;
        uint16_t method;
        std::string packed;
    } cases[] = {
        {"deflate", 8, testzip::Deflate(zeros, 9)},     {"bzip2", 12, packers::Bzip2(zeros)},
        {"LZMA", 14, packers::ZipLzma(zeros, 1 << 24)}, {"xz", 95, packers::Xz(zeros, 1 << 24)},
        {"zstd", 93, packers::Zstd(zeros, 24, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(unz::MostOutput(c.method, c.packed.size()), zeros.size()) << c.packed.size() << " bytes";
        EXPECT_LT(unz::MostOutput(c.method, c.packed.size()), unz::kNoBound);
    }
    EXPECT_EQ(unz::MostOutput(0, 100), 100u);
    EXPECT_EQ(unz::MostOutput(8, uint64_t(1) << 62), UINT64_MAX); // saturates, never wraps
}
