// An archive read from a stream (UnzDllExecStream): the same files as from
// the archive file, every check of a file, and an archive whose central
// directory tells another story than its local headers refused as such.
#include "packers.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using testutil::Listing;
using testutil::TempDir;
using testzip::File;
using namespace unztest;

namespace {

// The step 7919 shares no factor with 1000, so the numbers run 0, 919, 838, 757 and repeat only
// after 1000 lines. There is no seed: a shorter text is the beginning of a longer one, and its
// last line may be cut.
std::string Text(size_t n)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i * 7919 % 1000) + " of a file that streams past\n";
    s.resize(n);
    return s;
}

// `stored` goes in as the entry's compressed bytes, so it must already be in the format `method`
// names, while `data` is the plain content it unpacks to.
testzip::Entry Packed(const std::string& name, const std::string& data, uint16_t method, const std::string& stored,
                      bool descriptor)
{
    testzip::Entry e = File(name, data);
    e.method = method;
    e.rawCompressed = stored;
    // Bit 3 of a ZIP entry's flags says that a data descriptor after the data carries its CRC and
    // sizes. This assignment replaces whatever flags File() set, where Descriptor() adds the bit
    // to them.
    e.flags = descriptor ? 8 : 0;
    return e;
}

testzip::Entry Descriptor(testzip::Entry e)
{
    e.flags |= 8;
    return e;
}

std::string Zip(std::vector<testzip::Entry> entries, const std::string& prefix = "")
{
    testzip::Archive a;
    a.entries = std::move(entries);
    a.prefix = prefix;
    return testzip::Build(a);
}

// Every file under `dir`, by its path, with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir)
{
    std::map<std::string, std::string> files;
    // A folder that was never made gives the same empty map as an empty one, so two equal trees
    // prove an extraction only together with a count above zero.
    if (!std::filesystem::exists(dir))
        return files;
    // Folders get an entry of their own, so one that is extra or absent makes two trees differ
    // even if it holds no file.
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir))
        files[std::filesystem::relative(f.path(), dir).string()] =
            f.is_regular_file() ? testzip::ReadFile(f.path().string()) : "<folder>";
    return files;
}

// Finds the skip report of `name` and returns its value, the reason. It counts only if a message
// report comes directly before it, so a skip without its explanation gives 0, as does no skip at
// all.
uint32_t Skipped(const Result& r, const std::string& name)
{
    // Written as `i + 1 < size` because `size - 1` would wrap around for an empty list of reports.
    for (size_t i = 0; i + 1 < r.reports.size(); ++i)
        if (r.reports[i].action == UNZ_ACTION_MESSAGE && r.reports[i + 1].action == UNZ_ACTION_SKIPPED &&
            r.reports[i + 1].text == name)
            return r.reports[i + 1].value;
    return 0;
}

bool SaidAs(const Result& r, uint32_t kind)
{
    for (const Report& rep : r.reports)
        if (rep.action == UNZ_ACTION_MESSAGE && rep.value == kind)
            return true;
    return false;
}

// The archive without the second entry's central header: its local header
// and data stay in the stream, where a streaming tool finds them.
std::string HiddenSecond(std::string zip)
{
    // Finds the headers by signature, so the archive needs two entries whose data does not hold
    // these four bytes.
    const size_t first = zip.find("PK\x01\x02"), second = zip.find("PK\x01\x02", first + 4);
    const size_t end = zip.size() - 22; // no comment
    zip.erase(second, end - second);
    // The end record has moved down by the erased bytes and must be found again. Its directory
    // offset, at 16, stays right because the bytes went from behind the directory's start.
    const size_t endAt = zip.size() - 22;
    const uint32_t directory = uint32_t(second - first);
    // The entry counts, for this disk and in total, are 16-bit little-endian. Writing the low
    // bytes is enough, the high ones being zero already for a count of two.
    zip[endAt + 8] = zip[endAt + 10] = 1;
    // The directory's size, low byte first: 51 bytes become 33 00 00 00 in hex. With the old size
    // left in place, the end record would contradict the directory it describes.
    for (int k = 0; k < 4; ++k)
        zip[endAt + 12 + k] = char((directory >> (8 * k)) & 0xFF);
    return zip;
}

struct SameCase {
    const char* what;
    std::string bytes;
};

TEST(UnzStream, GivesTheFilesTheArchiveFileGives)
{
    const std::string a = Text(300000), b = Text(5000), c = Text(70000);
    const std::vector<SameCase> cases = {
        {"deflate", Zip({File("a.txt", a), File("d/b.txt", b)})},
        {"deflate with descriptors", Zip({Descriptor(Packed("a.txt", a, 8, testzip::Deflate(a), true)),
                                          Descriptor(Packed("d/c.txt", c, 8, testzip::Deflate(c), true))})},
        {"bzip2 with a descriptor", Zip({Packed("a.bz", a, 12, packers::Bzip2(a), true), File("b.txt", b)})},
        {"LZMA with its end marker and a descriptor",
         Zip({Packed("a.lz", a, 14, packers::ZipLzma(a, 1u << 20), true),
              Packed("c.lz", c, 14, packers::ZipLzma(c, 1u << 20), true)})},
        {"stored with a descriptor", Zip({Packed("s.txt", b, 0, b, true), Packed("t.txt", c, 0, c, true)})},
        {"a program before it", Zip({File("a.txt", a), File("b.txt", b)}, std::string(3 << 20, 'M'))},
    };
    for (const SameCase& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir t;
        testzip::WriteFile(t / "a.zip", k.bytes);
        const Result fromFile = Extract(t / "a.zip", t / "file");
        // The odd size of 4093 bytes lets headers, data and descriptors fall across the borders of
        // pieces, while 1 MiB hands over the small archives in one read.
        for (size_t piece : {size_t(1) << 20, size_t(4093)}) {
            const std::string out = t / ("stream" + std::to_string(piece));
            const Result fromStream = ExtractStream(k.bytes, out, {}, piece);
            EXPECT_EQ(fromStream.count, fromFile.count);
            // Without this, a stream and a file that both failed would agree on zero files and on
            // empty trees.
            EXPECT_GT(fromStream.count, 0);
            EXPECT_EQ(fromStream.Count(UNZ_ACTION_END_BATCH), 1u) << fromStream.Messages();
            EXPECT_EQ(Tree(out), Tree(t / "file"));
        }
    }
}

TEST(UnzStream, ListsAndTestsAsTheFileDoes)
{
    const std::string bytes = Zip({File("a.txt", Text(9000)), Descriptor(File("b/c.txt", Text(100)))});
    TempDir t;
    testzip::WriteFile(t / "a.zip", bytes);
    for (uint32_t options : {UNZ_OPT_LIST, UNZ_OPT_TEST}) {
        Script s;
        s.options = options;
        const Result fromFile = Extract(t / "a.zip", t / "unused", s);
        const Result fromStream = ExtractStream(bytes, t / "unused", s);
        EXPECT_EQ(fromStream.count, 2);
        // Has to stop the test on failure, since the loop below indexes both lists by the length
        // of one.
        ASSERT_EQ(fromStream.reports.size(), fromFile.reports.size());
        for (size_t i = 0; i < fromFile.reports.size(); ++i)
            EXPECT_EQ(fromStream.reports[i].text, fromFile.reports[i].text);
        // Neither listing nor testing may create even the destination folder.
        EXPECT_FALSE(std::filesystem::exists(t / "unused"));
    }
}

// The directory and the local headers tell two stories: the entries they
// disagree on are skipped, the others extracted, and the batch says the
// archive is unsound and does not end as a finished one.
TEST(UnzStream, ADirectoryThatDisagreesWithTheStreamIsSaidAndItsEntriesSkipped)
{
    testzip::Entry renamed = File("b.txt", "the directory's b");
    // The directory keeps the name b.txt while the local header says evil.sh. Neither name may be
    // left on disk, which the listing below checks.
    renamed.localName = "evil.sh";
    testzip::Entry onlyInDirectory = File("ghost.txt", "never streamed past");
    onlyInDirectory.writeLocal = false;
    std::string resized = Zip({File("a.txt", "kept"), File("b.txt", "twelve bytes")});
    // The second local header claims another size than the directory.
    const size_t second = resized.find("PK\x03\x04", 4);
    // Offset 22 of a local header is the low byte of the uncompressed size, so 12 becomes 7. The
    // compressed size at offset 18 and the directory's own record keep their values. The search
    // from 4 passes over the first header, which stands at 0.
    resized[second + 22] = 7;
    const std::vector<SameCase> cases = {
        {"another name", Zip({File("a.txt", "kept"), renamed})},
        {"an entry only in the directory", Zip({File("a.txt", "kept"), onlyInDirectory})},
        {"another size", resized},
        {"an entry only in the stream", HiddenSecond(Zip({File("a.txt", "kept"), File("hidden.sh", "rm -rf ~")}))},
    };
    for (const SameCase& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir t;
        const Result r = ExtractStream(k.bytes, t / "out");
        // The hidden entry is no entry of the batch: nothing to skip.
        const size_t skips = k.bytes.find("hidden.sh") == std::string::npos ? 1 : 0;
        EXPECT_TRUE(SaidAs(r, UNZ_MSG_INVALID_ARCHIVE)) << r.Messages();
        EXPECT_NE(r.Messages().find("disagrees with its local headers"), std::string::npos) << r.Messages();
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.Count(UNZ_ACTION_SKIPPED), skips);
        // Whichever side the second entry is missing from or altered on, a.txt alone remains: an
        // entry already unpacked from the stream must be gone again once the directory disowns it.
        EXPECT_EQ(Listing(t / "out"), std::vector<std::string>{"a.txt"});
    }
}

// What came whole stays (told by the local headers, the directory being
// lost); the entry the cut went through leaves nothing.
TEST(UnzStream, ACutStreamKeepsTheEntriesThatCameWholeAndSaysSo)
{
    const std::string bytes = Zip({File("a.txt", Text(100000)), File("b.txt", Text(100000))}); // stored
    // Ten bytes end inside the first local header, which has 30 fixed bytes. Both entries take
    // equal room and the directory follows them, so half the archive ends a little way into b.txt.
    // Thirty bytes off the end remove the 22-byte end record and the last 8 bytes of the
    // directory, leaving both files whole.
    const std::vector<std::pair<size_t, std::vector<std::string>>> cases = {
        {10, {}}, {bytes.size() / 2, {"a.txt"}}, {bytes.size() - 30, {"a.txt", "b.txt"}}};
    for (const auto& [cut, kept] : cases) {
        SCOPED_TRACE(cut);
        TempDir t;
        const Result r = ExtractStream(bytes.substr(0, cut), t / "out");
        EXPECT_EQ(r.count, int32_t(kept.size()));
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
        EXPECT_TRUE(SaidAs(r, UNZ_MSG_INVALID_ARCHIVE)) << r.Messages();
        EXPECT_NE(r.Messages().find(kept.empty() ? "cut short" : "no central directory"), std::string::npos)
            << r.Messages();
        EXPECT_EQ(Listing(t / "out"), kept);
        for (const std::string& name : kept)
            EXPECT_EQ(testzip::ReadFile(t / ("out/" + name)), Text(100000));
        // With nothing kept, the destination folder itself must not be there either.
        EXPECT_EQ(Listing(t.path), kept.empty() ? std::vector<std::string>{} : std::vector<std::string>{"out"});
    }
}

TEST(UnzStream, NoLocalHeaderWithinTheBoundIsNoArchive)
{
    TempDir t;
    // The stub alone is 1024 bytes longer than the bound, so the first local header lies beyond it
    // although the archive behind it is sound.
    const std::string stub(UNZ_STREAM_MOST_PREFIX + 1024, 'M');
    const Result far = ExtractStream(stub + Zip({File("a.txt", "x")}), t / "out");
    EXPECT_EQ(far.count, 0);
    EXPECT_TRUE(SaidAs(far, UNZ_MSG_NO_ARCHIVE)) << far.Messages();
    EXPECT_EQ(Listing(t.path), std::vector<std::string>{});
}

// Names and links a file's batch refuses are refused from a stream alike.
TEST(UnzStream, UnsafeEntriesAreRefusedAsFromTheFile)
{
    testzip::Entry link = File("up", "../../outside");
    // The high 16 bits hold the Unix mode: 0120000 marks a symbolic link, 0777 its permissions.
    // The entry's data, "../../outside", is the link's target.
    link.externalAttributes = 0120777u << 16;
    const std::string bytes = Zip({File("../evil.txt", "x"), File("/abs.txt", "y"), link, File("fine.txt", "z")});
    TempDir t;
    testzip::WriteFile(t / "a.zip", bytes);
    const Result fromFile = Extract(t / "a.zip", t / "file");
    // Extracting one level deeper gives "../evil.txt" a place to show itself: it would land in
    // `sub`, whose listing below may hold nothing but `out`.
    const Result fromStream = ExtractStream(bytes, t / "sub/out");
    for (const char* name : {"../evil.txt", "/abs.txt", "up"}) {
        EXPECT_EQ(Skipped(fromStream, name), uint32_t(UNZ_SKIP_UNSAFE_NAME)) << name;
        EXPECT_EQ(Skipped(fromStream, name), Skipped(fromFile, name)) << name;
    }
    EXPECT_EQ(fromStream.count, 1);
    EXPECT_EQ(Listing(t / "sub"), std::vector<std::string>{"out"});
    EXPECT_EQ(Listing(t / "sub/out"), std::vector<std::string>{"fine.txt"});
}

} // namespace
