// The option bits the unzip command's -p/-c, -j, -f and -u stand on:
// UNZ_OPT_TO_CALLER, UNZ_OPT_JUNK_PATHS, UNZ_OPT_FRESHEN and
// UNZ_OPT_TWO_SECONDS.
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using testutil::Listing;
using testutil::TempDir;
using namespace unztest;

namespace {

testzip::Entry Deflated(const std::string& name, const std::string& data)
{
    testzip::Entry e = testzip::File(name, data);
    e.method = 8;
    return e;
}

testzip::Entry Folder(const std::string& name)
{
    testzip::Entry e = testzip::File(name, "");
    e.externalAttributes = 040755u << 16;
    return e;
}

std::string Mixed(size_t n)
{
    std::string s;
    s.reserve(n);
    uint32_t x = 99;
    while (s.size() < n) {
        x = x * 1103515245 + 12345;
        s += char((x >> 16) % 5 == 0 ? x >> 8 : 'a' + (x >> 16) % 3); // NULs too
    }
    return s;
}

// The files' bytes as action 14 handed them, by the name action 1 gave.
std::map<std::string, std::string> Delivered(const Result& r)
{
    std::map<std::string, std::string> files;
    std::string current;
    for (const Report& rep : r.reports) {
        if (rep.action == UNZ_ACTION_BEGIN_FILE)
            files[current = rep.text];
        if (rep.action == UNZ_ACTION_DATA) {
            EXPECT_GE(rep.value, 1u);
            EXPECT_LE(rep.value, uint32_t(UNZ_TEXT_BUFFER_SIZE));
            files[current] += rep.text;
        }
    }
    return files;
}

std::vector<uint32_t> SkipReasons(const Result& r)
{
    std::vector<uint32_t> reasons;
    for (const Report& rep : r.reports)
        if (rep.action == UNZ_ACTION_SKIPPED)
            reasons.push_back(rep.value);
    return reasons;
}

// 2025-01-01 12:00:00 local, the builder's DOS time.
time_t EntryTime()
{
    std::tm t{};
    t.tm_year = 125;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void Put(const std::string& path, const std::string& data, time_t mtime)
{
    testzip::WriteFile(path, data);
    utimbuf times{mtime, mtime};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

} // namespace

// Every file whole and in order, on whatever path it decodes (small ones
// ahead on other cores, a large one beside the calling thread, stored
// bytes); a damaged one after its bytes; nothing written.
TEST(UnzipOptions, ToCallerHandsEveryFileAndChecksIt)
{
    TempDir t;
    const std::string big = Mixed(3 << 20), small = Mixed(10000);
    testzip::Archive a;
    a.entries = {Deflated("a.txt", "alpha"),     Folder("d/"),
                 Deflated("d/big.bin", big),     testzip::File("s.bin", small),
                 Deflated("bad.txt", "damaged"), Deflated("z.txt", "zeta")};
    a.entries[4].claimCrc = 1;
    testzip::WriteFile(t / "p.zip", testzip::Build(a));
    for (const uint32_t cores : {0u, UNZ_OPT_ONE_CORE}) {
        Script s;
        s.options = UNZ_OPT_TO_CALLER | cores;
        const Result r = Extract(t / "p.zip", t / "out", s);
        EXPECT_EQ(r.count, 4);
        const std::map<std::string, std::string> expected = {
            {"a.txt", "alpha"}, {"d/big.bin", big}, {"s.bin", small}, {"bad.txt", "damaged"}, {"z.txt", "zeta"}};
        EXPECT_EQ(Delivered(r), expected);
        EXPECT_EQ(SkipReasons(r), std::vector<uint32_t>{UNZ_SKIP_DAMAGED});
        EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 0u);
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 1u);
        EXPECT_EQ(Listing(t / "out"), std::vector<std::string>{}) << "nothing is written";
    }
}

// A caller that stops at a file's bytes stops the batch there.
TEST(UnzipOptions, ToCallerStopsWhenTheCallerDoes)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("a.txt", Mixed(50000)), Deflated("b.txt", "beta")};
    testzip::WriteFile(t / "p.zip", testzip::Build(a));
    Script s;
    s.options = UNZ_OPT_TO_CALLER;
    s.cancelAction = UNZ_ACTION_DATA;
    const Result r = Extract(t / "p.zip", t / "out", s);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.Count(UNZ_ACTION_DATA), 1u);
    EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
}

// Leaf names straight into the base folder; two of one name meet as an
// existing file does; folder entries make nothing.
TEST(UnzipOptions, JunkPathsWritesLeavesAndAsksWhenTheyMeet)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Folder("a/"), testzip::File("a/x.txt", "first"), testzip::File("b/c/x.txt", "second"),
                 testzip::File("b/y.txt", "why")};
    testzip::WriteFile(t / "j.zip", testzip::Build(a));
    for (const int overwrite : {0, 1}) {
        const std::string out = t / ("out" + std::to_string(overwrite));
        Script s;
        s.options = UNZ_OPT_JUNK_PATHS;
        s.overwrite = overwrite;
        const Result r = Extract(t / "j.zip", out, s);
        EXPECT_EQ(r.count, 2 + overwrite);
        EXPECT_EQ(r.Count(UNZ_ACTION_OVERWRITE), 1u);
        EXPECT_EQ(Listing(out), (std::vector<std::string>{"x.txt", "y.txt"}));
        EXPECT_EQ(testzip::ReadFile(out + "/x.txt"), overwrite ? "second" : "first");
    }
}

// Only files there already are replaced; nothing is made, not even the
// folders on a name's way.
TEST(UnzipOptions, FreshenReplacesOnlyWhatIsThere)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Folder("new/"), testzip::File("a/x.txt", "fresh"), testzip::File("a/new.txt", "n"),
                 testzip::File("b/c/y.txt", "y"), testzip::File("top.txt", "t")};
    testzip::WriteFile(t / "f.zip", testzip::Build(a));
    ASSERT_EQ(mkdir((t / "out").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((t / "out/a").c_str(), 0755), 0);
    Put(t / "out/a/x.txt", "stale", EntryTime() - 100);
    Script s;
    s.options = UNZ_OPT_FRESHEN;
    const Result r = Extract(t / "f.zip", t / "out", s);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(SkipReasons(r), std::vector<uint32_t>(3, UNZ_SKIP_NOT_PRESENT));
    EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 1u);
    EXPECT_EQ(Listing(t / "out"), std::vector<std::string>{"a"});
    EXPECT_EQ(Listing(t / "out/a"), std::vector<std::string>{"x.txt"});
    EXPECT_EQ(testzip::ReadFile(t / "out/a/x.txt"), "fresh");
}

// An entry with only a DOS time: one second before it is "older" by the
// clock, not by unzip's 2-second steps.
TEST(UnzipOptions, TwoSecondsRoundsAFilesOddSecondUp)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {testzip::File("f.txt", "entry")};
    testzip::WriteFile(t / "t.zip", testzip::Build(a));
    for (const auto& [before, options, older] :
         {std::tuple{1, 0u, 1u}, std::tuple{1, UNZ_OPT_TWO_SECONDS, 0u}, std::tuple{2, UNZ_OPT_TWO_SECONDS, 1u}}) {
        TempDir out;
        Put(out / "f.txt", "mine", EntryTime() - before);
        Script s;
        s.options = options;
        s.overwrite = 0;
        const Result r = Extract(t / "t.zip", out.path, s);
        ASSERT_EQ(r.Count(UNZ_ACTION_OVERWRITE), 1u);
        for (const Report& rep : r.reports) {
            if (rep.action == UNZ_ACTION_OVERWRITE) {
                EXPECT_EQ(rep.flag & 1, older) << before << " s before, options " << options;
            }
        }
    }
}
