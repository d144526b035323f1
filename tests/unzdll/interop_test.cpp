// Archives as other writers make them: saturated end records, directories
// counted wrong, LZMA without its end marker, attribute bytes full of ones,
// names stored in two encodings.
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "packers.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <lzma.h>
#include <sys/stat.h>

using testutil::Listing;
using testutil::TempDir;
using testzip::File;
using namespace unztest;

namespace {

// Bytes that compress, but not to nothing.
std::string Text(size_t n)
{
    std::string s;
    for (uint32_t i = 0; s.size() < n; ++i)
        s += std::to_string(i * 2654435761u) + (i % 7 ? " " : "\n");
    s.resize(n);
    return s;
}

// Bytes that don't compress: the decoder sees no run, only literals.
std::string Noise(size_t n)
{
    std::string s;
    for (uint32_t x = uint32_t(n * 7); s.size() < n;) {
        x = x * 1103515245 + 12345;
        s += char(x >> 16);
    }
    return s;
}

// A Unicode path extra field (0x7075) giving `utf8` for the stored name `raw`.
std::string UnicodePath(const std::string& raw, const std::string& utf8)
{
    const uint32_t crc = testzip::Crc32(raw);
    std::string x("\x75\x70", 2);
    const size_t size = 5 + utf8.size();
    x += char(size & 0xFF);
    x += char(size >> 8);
    x += char(1);
    for (int i = 0; i < 4; ++i)
        x += char((crc >> (8 * i)) & 0xFF);
    return x + utf8;
}

// An archive of the one entry, extracted into t/out.
Result ExtractOne(const TempDir& t, const testzip::Entry& e)
{
    testzip::Archive a;
    a.entries = {e};
    testzip::WriteFile(t / "a.zip", testzip::Build(a));
    return Extract(t / "a.zip", t / "out");
}

bool Clean(const Result& r)
{
    return r.Count(UNZ_ACTION_END_BATCH) == 1;
}

bool SaidInvalid(const Result& r)
{
    for (const Report& rep : r.reports)
        if (rep.action == UNZ_ACTION_MESSAGE && rep.value == UNZ_MSG_INVALID_ARCHIVE)
            return true;
    return false;
}

} // namespace

TEST(UnzInterop, EndRecords)
{
    const std::vector<testzip::Entry> entries = {File("a.txt", "alpha"), File("sub/b.txt", Text(5000)),
                                                 File("c.txt", "gamma")};
    const struct {
        const char* what;
        bool zip64;
        uint16_t disk;
        int64_t count;  // the end record's (or zip64 record's) count, -1: true
        bool extracted; // every entry the directory holds
        bool clean;     // the batch ends as a finished one
    } cases[] = {
        {"disk numbers saturated, the zip64 record's are 0", true, 0xFFFF, -1, true, true},
        {"disk numbers saturated, no zip64 record", false, 0xFFFF, -1, false, false},
        {"end record counts fewer", false, 0, 1, true, false},
        {"zip64 record counts fewer", true, 0, 2, true, false},
        {"end record counts none", false, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        testzip::Archive a;
        a.entries = entries;
        a.zip64 = c.zip64;
        a.thisDisk = a.cdStartDisk = c.disk;
        a.claimTotalEntries = c.count;
        testzip::WriteFile(t / "a.zip", testzip::Build(a));
        const Result r = Extract(t / "a.zip", t / "out");
        EXPECT_EQ(r.count, c.extracted ? int32_t(entries.size()) : 0) << r.Messages();
        EXPECT_EQ(Clean(r), c.clean) << r.Messages();
        // Whatever is not clean says the archive is unsound.
        EXPECT_EQ(SaidInvalid(r), !c.clean) << r.Messages();
        for (const auto& e : entries)
            EXPECT_EQ(testzip::ReadFile(t / ("out/" + e.name)), c.extracted ? e.data : "") << e.name;
    }
}

TEST(UnzInterop, LzmaWithAndWithoutEndMarker)
{
    const struct {
        const char* what;
        std::string data;
        bool endMarker; // flag bit 1 says so
    } cases[] = {
        {"text, marked", Text(1000), true},
        {"noise, marked", Noise(1000), true},
        {"noise, unmarked", Noise(1000), false},
        {"more noise, unmarked", Noise(4096), false},
        {"several decoding steps, unmarked", Text(700000) + Noise(4096), false},
        {"empty, unmarked", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        testzip::Entry e = File("f.txt", c.data);
        e.method = 14;
        e.flags = c.endMarker ? 2 : 0;
        packers::LzmaSettings lzma;
        lzma.endMarker = c.endMarker;
        e.rawCompressed = packers::ZipLzma(e.data, lzma);
        ASSERT_FALSE(e.rawCompressed.empty());
        const Result r = ExtractOne(t, e);
        EXPECT_EQ(r.count, 1) << r.Messages();
        EXPECT_TRUE(Clean(r)) << r.Messages();
        EXPECT_EQ(testzip::ReadFile(t / "out/f.txt"), e.data);
    }
}

TEST(UnzInterop, UnixModeDecidesTheType)
{
    const struct {
        const char* what;
        uint8_t host;
        uint32_t attributes;
        bool folder;
    } cases[] = {
        {"Unix file, MS-DOS byte all ones", 3, 0100644u << 16 | 0xFF, false},
        {"Unix folder, MS-DOS byte all ones", 3, 040755u << 16 | 0xFF, true},
        {"Unix permissions without a type, MS-DOS folder", 3, 0755u << 16 | 0x10, true},
        {"MS-DOS folder", 0, 0x10, true},
        {"MS-DOS file", 0, 0x20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        testzip::Entry e = File("thing", c.folder ? "" : "content");
        e.host = c.host;
        e.externalAttributes = c.attributes;
        const Result r = ExtractOne(t, e);
        EXPECT_TRUE(Clean(r)) << r.Messages();
        struct stat st;
        ASSERT_EQ(lstat((t / "out/thing").c_str(), &st), 0) << r.Messages();
        EXPECT_EQ(S_ISDIR(st.st_mode), c.folder);
        if (!c.folder) {
            EXPECT_EQ(testzip::ReadFile(t / "out/thing"), e.data);
        }
    }
}

// Local and central names are compared once each header's own flag and
// Unicode path extra are applied; a Unicode path whose CRC belongs to other
// bytes is dropped.  Names that still differ are no reason to skip: the
// entry comes out under the central name, the only one ever written, with
// a warning, as the unzip command does.
TEST(UnzInterop, LocalNamesAgreeByTheirOwnUnicodePaths)
{
    // Stored on MS-DOS in code page 437 ("caf\x82"), the Unicode path in the
    // central header; the local header stores the name in other bytes.
    const std::string utf8 = "caf\xC3\xA9.txt", oem = "caf\x82.txt", latin1 = "caf\xE9.txt";
    const struct {
        const char* what;
        std::string localName, localExtra;
        std::string mismatch; // the local name the warning gives; empty when they agree
    } cases[] = {
        {"local bytes differ, its own Unicode path agrees", latin1, UnicodePath(latin1, utf8), ""},
        {"local Unicode path names another file", latin1, UnicodePath(latin1, "other.txt"), "other.txt"},
        {"local bytes differ, no Unicode path", latin1, std::string("\0\0\0\0", 4),
         "caf\xCE\x98.txt"}, // read in code page 437, as the host says
        {"local Unicode path of the central bytes, a placeholder name", "placeholder", UnicodePath(oem, utf8),
         "placeholder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        testzip::Entry e = File(oem, "named twice");
        e.host = 0;
        e.externalAttributes = 0x20;
        e.extra = UnicodePath(oem, utf8);
        e.localName = c.localName;
        e.localExtra = c.localExtra;
        const Result r = ExtractOne(t, e);
        EXPECT_EQ(r.count, 1) << r.Messages();
        EXPECT_TRUE(Clean(r)) << r.Messages();
        EXPECT_EQ(Listing(t / "out"), std::vector<std::string>{utf8});
        EXPECT_EQ(testzip::ReadFile(t / ("out/" + utf8)), e.data);
        const std::string warning = c.mismatch.empty() ? ""
                                                       : "\"" + utf8 + "\": mismatching local filename (\"" +
                                                             c.mismatch + "\"), continuing with central filename\n";
        EXPECT_EQ(r.Messages(), warning);
    }
}
