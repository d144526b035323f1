// What the library promises about a batch as a whole: a refused batch never
// looks finished, links never lead out, relative folders work, and the
// leftovers of a killed run go.
#include "support/oem_hosts.h"
#include "support/address_space.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

using testutil::Listing;
using testutil::SmallDisk;
using testutil::TempDir;
using testzip::File;
using namespace unztest;

namespace {

testzip::Entry Link(const std::string& name, const std::string& target)
{
    testzip::Entry e = File(name, target);
    e.externalAttributes = 0120777u << 16;
    return e;
}

std::string Zip(const TempDir& t, std::vector<testzip::Entry> entries, const std::string& name = "a.zip")
{
    testzip::Archive a;
    a.entries = std::move(entries);
    testzip::WriteFile(t / name, testzip::Build(a));
    return t / name;
}

// Where a path leads once every link in it is followed; empty when nowhere.
std::string Resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : "";
}

bool Inside(const std::string& path, const std::string& folder)
{
    const std::string real = Resolved(path), base = Resolved(folder);
    return !real.empty() && (real == base || real.compare(0, base.size() + 1, base + "/") == 0);
}

struct ChangeDir {
    std::string old;
    explicit ChangeDir(const std::string& to)
    {
        char buffer[PATH_MAX];
        old = getcwd(buffer, sizeof buffer);
        EXPECT_EQ(chdir(to.c_str()), 0);
    }
    ~ChangeDir() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

} // namespace

TEST(UnzBatch, ARefusedBatchSaysWhyAndNeverEnds)
{
    TempDir t;
    testzip::WriteFile(t / "text.zip", "not an archive at all, just some words");
    testzip::Entry huge = File("huge.bin", "x");
    huge.claimSize = 0xFFFFFFFF; // the real size is in the zip64 field
    huge.method = 98;            // PPMd: no bound on what it makes, so the size is believable
    huge.extra = std::string("\x01\x00\x08\x00", 4) + std::string("\x00\x00\x00\x00\x00\x00\x04\x00", 8);
    const std::string tooBig = Zip(t, {File("small.txt", "small"), huge}, "huge.zip");
    testzip::WriteFile(t / "plain-file", "in the way");
    const std::string good = Zip(t, {File("a.txt", "alpha")}, "good.zip");

    const struct {
        const char* what;
        std::string archive, dest;
        uint32_t kind;
    } cases[] = {
        {"missing archive", t / "none.zip", t / "out1", UNZ_MSG_NO_ARCHIVE},
        {"not a zip archive", t / "text.zip", t / "out2", UNZ_MSG_INVALID_ARCHIVE},
        {"base folder is a file", good, t / "plain-file", UNZ_MSG_ERROR},
        {"more bytes than any disk has", tooBig, t / "out3", UNZ_MSG_DISK_FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Extract(c.archive, c.dest);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
        ASSERT_FALSE(r.reports.empty());
        EXPECT_EQ(r.reports.back().action, uint32_t(UNZ_ACTION_MESSAGE));
        EXPECT_EQ(r.reports.back().value, c.kind) << r.Messages();
    }
    EXPECT_TRUE(Listing(t / "out3").empty());
}

TEST(UnzBatch, LinkChainsNeverLeadOut)
{
    // Each chain ends in a link whose text stays inside but which, followed
    // through the links before it, would reach the destination's parent.
    const struct {
        const char* what;
        std::vector<testzip::Entry> entries;
        std::string escapee;
    } cases[] = {
        {"through one link", {Link("p", "."), Link("q", "p/p/p/..")}, "q"},
        {"through a chain of three",
         {Link("a", "."), Link("b", "a/a"), Link("c", "b/b/a"), Link("d", "c/c/b/../..")},
         "d"},
        {"through a folder link", {File("sub/f", "f"), Link("sub/up", ".."), Link("sub/out", "up/up/..")}, "sub/out"},
        {"through a name made a link later", {Link("x", "later/../.."), Link("later", ".")}, "x"},
        {"back through a link to a name not made yet", {Link("l1", "l2"), Link("l2", "l1/../..")}, "l2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const Result r = Extract(Zip(t, c.entries), t / "out");
        EXPECT_GE(r.Count(UNZ_ACTION_SKIPPED), 1u) << r.Messages();
        // Whatever was made, every link resolves inside or not at all.
        for (const auto& e : c.entries) {
            const std::string path = t / ("out/" + e.name);
            const std::string real = Resolved(path);
            EXPECT_TRUE(real.empty() || Inside(path, t / "out")) << e.name << " -> " << real;
        }
        struct stat st;
        EXPECT_NE(lstat((t / ("out/" + c.escapee)).c_str(), &st), 0) << c.escapee << " was made";
    }
}

TEST(UnzBatch, ChainsThatStayInsideAreMade)
{
    TempDir t;
    const Result r = Extract(Zip(t, {File("data/v1/file.txt", "payload"), Link("data/current", "v1"),
                                     Link("latest", "data/current/file.txt"), Link("data/v1/self", "../current")}),
                             t / "out");
    EXPECT_EQ(r.count, 4) << r.Messages();
    EXPECT_EQ(r.Count(UNZ_ACTION_SKIPPED), 0u);
    EXPECT_EQ(testzip::ReadFile(t / "out/latest"), "payload");
    EXPECT_EQ(testzip::ReadFile(t / "out/data/v1/self/file.txt"), "payload");
}

TEST(UnzBatch, RelativeFoldersAreTakenFromTheCurrentOneAndLeaveNothingStray)
{
    TempDir t;
    const std::string archive = Zip(t, {File("dir/a.txt", "alpha")});
    ASSERT_EQ(mkdir((t / "start").c_str(), 0777), 0);
    ChangeDir in(t / "start");
    const Result r = Extract("../a.zip", "dest/deeper/");
    EXPECT_EQ(r.count, 1) << r.Messages();
    EXPECT_EQ(testzip::ReadFile(t / "start/dest/deeper/dir/a.txt"), "alpha");
    EXPECT_EQ(Listing(t / "start"), std::vector<std::string>{"dest"});
    EXPECT_EQ(Listing(t / "start/dest"), std::vector<std::string>{"deeper"});
}

TEST(UnzBatch, LeftoversOfAKilledRunGoButNotLookAlikesOrFilesInUse)
{
    TempDir t;
    const std::string archive = Zip(t, {File("dir/a.txt", "alpha")});
    ASSERT_EQ(Extract(archive, t / "out").count, 1);
    // A killed run's temporary file (found by making one the way the
    // library does: run a batch and stop it mid-file), a user's file with a
    // similar name, and a temporary file another run is still writing.
    testzip::Entry big = File("dir/big.bin", std::string(3 << 20, 'z'));
    big.method = 8;
    testzip::Archive a;
    a.entries = {big};
    testzip::WriteFile(t / "big.zip", testzip::Build(a));
    std::string leftover;
    const pid_t child = fork();
    if (child == 0) {
        Script s;
        s.onReport = [&](const Report& rep) {
            if (rep.action == UNZ_ACTION_PROGRESS)
                _exit(0); // killed mid-file: nothing cleans up
        };
        Extract(t / "big.zip", t / "out", s);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (const std::string& name : Listing(t / "out/dir"))
        if (name != "a.txt")
            leftover = name;
    ASSERT_FALSE(leftover.empty()) << "the killed run left no temporary file";

    testzip::WriteFile(t / "out/dir/.unz-notoursatall-abcd.part", "user data");
    // While a live writer holds it, the leftover stays.
    const int held = open((t / ("out/dir/" + leftover)).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    ASSERT_EQ(Extract(archive, t / "out").count, 1);
    EXPECT_EQ(Listing(t / "out/dir").size(), 3u); // held leftover stays
    close(held);

    ASSERT_EQ(Extract(archive, t / "out").count, 1);
    EXPECT_EQ(Listing(t / "out/dir"), (std::vector<std::string>{".unz-notoursatall-abcd.part", "a.txt"}));
    EXPECT_EQ(testzip::ReadFile(t / "out/dir/.unz-notoursatall-abcd.part"), "user data");
}

// A large deflate entry's room is known before it is decoded: a disk
// filled up after the batch's own check says so before any decoding, and
// leaves nothing behind.
TEST(UnzBatch, ADiskFilledUpBeforeALargeEntryIsFullNotFaulted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir t;
    std::string text;
    for (int i = 0; text.size() < (80u << 20); ++i)
        text += "line " + std::to_string(i) + " of a long text\n";
    testzip::Entry big = File("big.txt", text);
    big.method = 8;
    big.rawCompressed = testzip::Deflate(text, 1);
    const std::string archive = Zip(t, {big});
    const SmallDisk disk(t / "small-disk", "size=96m");
    ASSERT_TRUE(disk.mounted);
    Script fill;
    fill.onReport = [&](const Report& r) {
        if (r.action == UNZ_ACTION_BEGIN_FILE) // another program takes the room
            testzip::WriteFile(disk.dir + "/filler", std::string(40u << 20, 'f'));
    };
    const Result r = Extract(archive, disk.dir, fill);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
    EXPECT_EQ(r.Count(UNZ_ACTION_PROGRESS), 0u) << "decoded before the room was known";
    EXPECT_NE(r.Messages().find("No space left"), std::string::npos) << r.Messages();
    EXPECT_EQ(Listing(disk.dir), std::vector<std::string>{"filler"});
}

// A destination that can take no more files is full, whichever step
// meets it: the entry is skipped as such, the batch stops there, and the
// message says that files, not bytes, ran out.
TEST(UnzBatch, NoRoomForMoreFilesStopsTheBatchAsAFullDisk)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // Twelve files fit (the root folder is one): each case runs out at
    // the step it names.
    auto entries = [](const std::string& first, const std::string& pattern) {
        std::vector<testzip::Entry> list;
        if (!first.empty())
            list.push_back(File(first, "first"));
        for (int i = 10; i < 30; ++i) {
            std::string name = pattern;
            name.replace(name.find('#'), 1, std::to_string(i));
            list.push_back(File(name, name.back() == '/' ? "" : "data"));
        }
        return list;
    };
    const struct {
        const char* what;
        std::vector<testzip::Entry> entries;
        std::string failure;
    } cases[] = {
        {"making the folder of a file", entries("first.txt", "d#/f.txt"), "cannot create the folder"},
        {"making a folder entry", entries("", "d#/"), "cannot create the folder"},
        {"creating a file", entries("", "f#.txt"), "cannot create a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string archive = Zip(t, c.entries);
        const SmallDisk disk(t / "few-files", "size=4m,nr_inodes=12");
        ASSERT_TRUE(disk.mounted);
        const Result r = Extract(archive, disk.dir);
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
        EXPECT_EQ(r.Count(UNZ_ACTION_SKIPPED), 1u) << r.Messages();
        // The full disk is the last word: nothing was tried after it.
        ASSERT_GE(r.reports.size(), 2u);
        const Report& skip = r.reports.back();
        const Report& said = r.reports[r.reports.size() - 2];
        EXPECT_EQ(skip.action, uint32_t(UNZ_ACTION_SKIPPED));
        EXPECT_EQ(skip.value, uint32_t(UNZ_SKIP_DISK_FULL));
        EXPECT_EQ(said.action, uint32_t(UNZ_ACTION_MESSAGE));
        EXPECT_EQ(said.value, uint32_t(UNZ_MSG_DISK_FULL));
        EXPECT_NE(said.text.find(c.failure), std::string::npos) << said.text;
        EXPECT_NE(said.text.find("the destination cannot hold more files"), std::string::npos) << said.text;
    }
    // The base folder itself can't be made: the batch is refused as full.
    TempDir t;
    const std::string archive = Zip(t, {File("a.txt", "a")});
    const SmallDisk disk(t / "no-files-left", "size=4m,nr_inodes=12");
    ASSERT_TRUE(disk.mounted);
    for (int i = 0; i < 11; ++i)
        testzip::WriteFile(disk.dir + "/filler" + std::to_string(i), "");
    const Result r = Extract(archive, disk.dir + "/new/dest");
    EXPECT_EQ(r.count, 0);
    ASSERT_EQ(r.reports.size(), 3u) << r.Messages(); // the counts, then why
    EXPECT_EQ(r.reports.back().value, uint32_t(UNZ_MSG_DISK_FULL)) << r.Messages();
    EXPECT_NE(r.reports.back().text.find("the destination cannot hold more files"), std::string::npos) << r.Messages();
}

// The archive may lie in the folder it is extracted into, under the name
// of one of its entries (or be linked there): it is never replaced, since
// the caller deletes it by that name once the batch is done.
TEST(UnzBatch, TheArchiveBeingReadIsNeverReplaced)
{
    const struct {
        const char* what;
        bool linked; // a hard link to the archive in the folder; else the archive itself
    } cases[] = {{"the archive itself", false}, {"a hard link to it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        ASSERT_EQ(mkdir((t / "dest").c_str(), 0755), 0);
        const std::string archive = c.linked ? t / "pack.zip" : t / "dest/pack.zip";
        testzip::Archive a;
        a.entries = {File("pack.zip", "an entry named as the archive"), File("other.txt", "other")};
        const std::string bytes = testzip::Build(a);
        testzip::WriteFile(archive, bytes);
        if (c.linked) {
            ASSERT_EQ(link(archive.c_str(), (t / "dest/pack.zip").c_str()), 0);
        }
        const Result r = Extract(archive, t / "dest"); // every question answered "replace"
        EXPECT_EQ(testzip::ReadFile(t / "dest/pack.zip"), bytes);
        EXPECT_EQ(testzip::ReadFile(archive), bytes);
        EXPECT_EQ(testzip::ReadFile(t / "dest/other.txt"), "other");
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.Count(UNZ_ACTION_OVERWRITE), 0u) << "offered to replace the archive";
        const bool named = std::any_of(r.reports.begin(), r.reports.end(), [](const Report& rep) {
            return rep.action == UNZ_ACTION_MESSAGE && rep.value >= UNZ_MSG_ERROR &&
                   rep.text.find("\"pack.zip\"") != std::string::npos;
        });
        EXPECT_TRUE(named) << r.Messages();
        ASSERT_EQ(r.Count(UNZ_ACTION_SKIPPED), 1u);
        for (const Report& rep : r.reports)
            if (rep.action == UNZ_ACTION_SKIPPED) {
                EXPECT_EQ(rep.text, "pack.zip");
                EXPECT_EQ(rep.value, uint32_t(UNZ_SKIP_WRITE_ERROR));
            }
    }
}

// A name that appears while its file is written (another program made it)
// is an existing file like any other: asked about, and kept unless the
// answer is to replace it, whether or not the batch made its folder.
TEST(UnzBatch, ANameThatAppearsWhileItsFileIsWrittenIsNeverReplacedUnasked)
{
    const struct {
        const char* what;
        bool folderBefore; // the folder was there before the batch
        int answer;        // to the overwrite question
    } cases[] = {
        {"folder made by the batch, kept", false, 0},
        {"folder there before, kept", true, 0},
        {"folder made by the batch, replaced", false, 1},
        {"folder there before, replaced", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string archive = Zip(t, {File("sub/a.txt", "from the archive")});
        if (c.folderBefore) {
            ASSERT_TRUE(testutil::Sh("mkdir -p '" + t.path + "/dest/sub'"));
        }
        Script s;
        s.overwrite = c.answer;
        s.onReport = [&](const Report& rep) {
            if (rep.action == UNZ_ACTION_PROGRESS) // the file is being written
                testzip::WriteFile(t / "dest/sub/a.txt", "another program's");
        };
        const Result r = Extract(archive, t / "dest", s);
        ASSERT_EQ(r.Count(UNZ_ACTION_OVERWRITE), 1u) << r.Messages();
        for (const Report& rep : r.reports)
            if (rep.action == UNZ_ACTION_OVERWRITE) {
                EXPECT_EQ(rep.text, "sub/a.txt");
            }
        EXPECT_EQ(testzip::ReadFile(t / "dest/sub/a.txt"), c.answer ? "from the archive" : "another program's");
        EXPECT_EQ(r.count, c.answer);
        EXPECT_EQ(Listing(t / "dest/sub"), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 1u);
    }
}

// An archive that is no regular file (a pipe would leave the batch waiting
// for a writer, a device would be read without end) is refused before
// anything is read from it.
TEST(UnzBatch, AnArchiveThatIsNoFileIsRefusedUnread)
{
    TempDir t;
    ASSERT_EQ(mkdir((t / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0644), 0);
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {{"a folder", t / "folder"}, {"a named pipe with no writer", t / "pipe"}, {"a device", "/dev/zero"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In a child that a stuck batch can't outlive.
        const pid_t child = fork();
        if (child == 0) {
            alarm(60);
            const Result r = Extract(c.archive, t / "out");
            const bool refused = r.count == 0 && r.Count(UNZ_ACTION_END_BATCH) == 0 && r.reports.size() == 1 &&
                                 r.reports[0].value == UNZ_MSG_NO_ARCHIVE &&
                                 r.reports[0].text.find("is not a file") != std::string::npos;
            if (!refused)
                std::fprintf(stderr, "%s", r.Messages().c_str());
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "the batch was stopped by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Listing(t.path), (std::vector<std::string>{"folder", "pipe"}));
    }
}

// A failure the batch can't go on from (here a central directory larger
// than any memory, in a sparse file) is said, as an error naming its
// cause, before the call returns.
TEST(UnzBatch, AFailureInsideTheLibraryIsSaid)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs for a sparse file that large needs root";
    if (testutil::kSanitized)
        GTEST_SKIP() << "the sanitizers stop the process on an allocation that large";
    TempDir t;
    const SmallDisk disk(t / "sparse", "size=1m");
    ASSERT_TRUE(disk.mounted);
    // A zip64 end record whose directory starts at the beginning of a
    // 256 TiB file and runs up to the record.
    const uint64_t end = uint64_t(1) << 48;
    std::string records;
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            records += char((v >> (8 * i)) & 0xFF);
    };
    put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
    put(1, 8), put(1, 8), put(end, 8), put(0, 8);          // one entry, the directory's size and offset
    put(0x07064b50, 4), put(0, 4), put(end, 8), put(1, 4); // the locator
    put(0x06054b50, 4), put(0, 4), put(0xFFFF, 2), put(0xFFFF, 2), put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(0, 2);
    const std::string archive = disk.dir + "/huge.zip";
    const int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, records.data(), records.size(), off_t(end)), ssize_t(records.size()));
    close(fd);

    const Result r = Extract(archive, t / "out");
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports.back().action, uint32_t(UNZ_ACTION_MESSAGE));
    EXPECT_EQ(r.reports.back().value, uint32_t(UNZ_MSG_ERROR));
    EXPECT_NE(r.reports.back().text.find("not enough memory"), std::string::npos) << r.Messages();
}

// The hosts whose names are OEM text, as the zip component reads them
// too: the name written is the name the component shows.
TEST(UnzBatch, OemNamesByHostSystem)
{
    for (const testzip::OemHostCase& c : testzip::kOemHostCases) {
        SCOPED_TRACE(std::to_string(c.host) + "/" + std::to_string(c.version));
        TempDir t;
        testzip::Entry e = File("\x81"
                                "ber.txt",
                                "content");
        e.host = c.host;
        e.version = c.version;
        e.externalAttributes = 0;
        const Result r = Extract(Zip(t, {e}), t / "out");
        EXPECT_EQ(r.count, 1) << r.Messages();
        EXPECT_EQ(Listing(t / "out"), std::vector<std::string>{c.oem ? "\xC3\xBC"
                                                                       "ber.txt"
                                                                     : "\x81"
                                                                       "ber.txt"});
    }
}

// Short of memory (an address space a little larger than the process
// holds), the threads decoding ahead and the one-call decoder get none of
// what they ask for: every entry still comes out whole, streamed.
TEST(UnzBatch, ShortOfMemoryEveryEntryStillComesOutWhole)
{
    if (testutil::kSanitized)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    TempDir t;
    ASSERT_EQ(Extract(Zip(t, {File("warm.txt", "loads the library")}, "warm.zip"), t / "warm").count, 1);
    std::vector<testzip::Entry> entries;
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        std::string text;
        for (int k = 0; text.size() < (40u << 20); ++k)
            text += "entry " + std::to_string(i) + " line " + std::to_string(k) + "\n";
        testzip::Entry e = File("e" + std::to_string(i) + ".txt", text);
        e.method = 8;
        e.rawCompressed = testzip::Deflate(text, 1);
        entries.push_back(std::move(e));
        texts.push_back(std::move(text));
    }
    const std::string archive = Zip(t, entries);
    entries.clear();

    const auto extract = [&] { return Extract(archive, t / "out").count; };
    EXPECT_EQ(testutil::ExitStatusUnderAddressLimit(24u << 20, extract), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(testzip::ReadFile(t / ("out/e" + std::to_string(i) + ".txt")) == texts[i]) << i;
}
