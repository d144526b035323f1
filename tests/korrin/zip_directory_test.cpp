// Selecting archives and reading their central directories.
#include "Zip.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

using namespace vcl;
using testutil::TempDir;

namespace {

std::string NotValid(const std::string& path)
{
    return "\"" + path + "\"\nis not a valid Zip file.";
}

struct Selected {
    std::unique_ptr<TZip> zip = std::make_unique<TZip>(nullptr);
    int changed = 0;
    std::string error;
    Selected() { zip->OnContentsChanged = [this](TObject*) { ++changed; }; }
    // Assigns the path; the message of a ZipException lands in `error`.
    bool Select(const std::string& path)
    {
        try {
            zip->SetArchivePath(path);
            return true;
        } catch (const ZipException& e) {
            error = e.Message;
            return false;
        }
    }
};

testzip::Entry File(const std::string& name, const std::string& data = "content")
{
    testzip::Entry e;
    e.name = name;
    e.data = data;
    return e;
}

} // namespace

TEST(ZipDirectory, MissingArchiveIsCreatedEmpty)
{
    TempDir t;
    Selected s;
    ASSERT_TRUE(s.Select(t / "new.zip"));
    const std::string bytes = testzip::ReadFile(t / "new.zip");
    EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_TRUE(s.zip->FileInfoList.empty());
    EXPECT_EQ(s.zip->EOCH.RecordPosition, 0);
    EXPECT_EQ(s.changed, 1);
    // An archive without entries: Extract does nothing, loads nothing.
    EXPECT_EQ(s.zip->Extract(), 0);
}

TEST(ZipDirectory, EmptyPathResets)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {File("a.txt")};
    testzip::WriteFile(t / "a.zip", testzip::Build(a));
    Selected s;
    ASSERT_TRUE(s.Select(t / "a.zip"));
    s.zip->Password = "secret";
    ASSERT_TRUE(s.Select(""));
    EXPECT_TRUE(s.zip->FileInfoList.empty());
    EXPECT_EQ(s.zip->EOCH.RecordPosition, -1);
    EXPECT_EQ(s.zip->EOCH.EndSignature, kEndOfCentralDirSignature);
    EXPECT_EQ(s.zip->Password, "");
    EXPECT_EQ(s.changed, 2);
}

TEST(ZipDirectory, CommentPrependedStubAndNames)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {File("dir/sub/file.txt"), File("b.txt")};
    a.entries[1].comment = "second";
    a.entries[1].flags = 1;
    a.comment = std::string(100, 'c');
    a.prefix = std::string(5000, 'S'); // a program stub the offsets don't count
    const std::string bytes = testzip::Build(a);
    testzip::WriteFile(t / "a.zip", bytes);
    Selected s;
    ASSERT_TRUE(s.Select(t / "a.zip")) << s.error;
    ASSERT_EQ(s.zip->FileInfoList.size(), 2u);
    EXPECT_EQ(s.zip->FileInfoList[0]->FileName, "dir\\sub\\file.txt");
    EXPECT_EQ(s.zip->FileInfoList[0]->Encrypted, 0);
    EXPECT_EQ(s.zip->FileInfoList[1]->Encrypted, 1);
    EXPECT_EQ(s.zip->FileInfoList[1]->FileComment, "second");
    EXPECT_EQ(s.zip->EOCH.RecordPosition, int64_t(bytes.size()) - 122);
    EXPECT_EQ(s.zip->EOCH.ArchiveComment, a.comment);
    EXPECT_EQ(s.zip->EOCH.TotalEntries, 2);
    EXPECT_EQ(s.zip->FileInfoList[0]->CentralHeader[0], 'P');
}

TEST(ZipDirectory, NotValidCases)
{
    TempDir t;
    struct Case {
        const char* what;
        std::string bytes;
    };
    testzip::Archive longComment;
    longComment.entries = {File("a")};
    longComment.comment = std::string(65514, 'x');
    testzip::Archive farDisk;
    farDisk.entries = {File("a")};
    farDisk.thisDisk = 1001;
    testzip::Archive farStart;
    farStart.entries = {File("a")};
    farStart.cdStartDisk = 1500;
    const Case cases[] = {
        {"21 bytes", std::string("PK\x05\x06", 4) + std::string(17, '\0')},
        {"text", "This is not an archive at all, just some words."},
        {"comment past the window", testzip::Build(longComment)},
        {"disk above 1000", testzip::Build(farDisk)},
        {"start disk above 1000", testzip::Build(farStart)},
    };
    for (const Case& c : cases) {
        const std::string path = t / "bad.zip";
        testzip::WriteFile(path, c.bytes);
        Selected s;
        EXPECT_FALSE(s.Select(path)) << c.what;
        EXPECT_EQ(s.error, NotValid(testutil::Native(path))) << c.what;
        EXPECT_TRUE(s.zip->FileInfoList.empty());
        EXPECT_EQ(s.changed, 0);
        EXPECT_EQ(s.zip->ArchivePath(), testutil::Native(path));
    }
}

TEST(ZipDirectory, BrokenDirectoryCases)
{
    TempDir t;
    auto Broken = [&](testzip::Archive a, const char* what) {
        const std::string path = t / "broken.zip";
        testzip::WriteFile(path, testzip::Build(a));
        Selected s;
        EXPECT_FALSE(s.Select(path)) << what;
        EXPECT_EQ(s.error, "Error reading CentralFileHeader.") << what;
        EXPECT_TRUE(s.zip->FileInfoList.empty()) << what;
    };
    testzip::Archive shortOne;
    shortOne.entries = {File("a"), File("b")};
    shortOne.claimTotalEntries = 3; // one entry fewer than announced
    Broken(shortOne, "one short");
    testzip::Archive huge;
    huge.entries = {File("a")};
    huge.claimTotalEntries = 65535; // counts larger than the file
    Broken(huge, "count past the file");
}

TEST(ZipDirectory, Zip64EndRecordGivesTheDirectory)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {File("one"), File("two"), File("three")};
    a.zip64 = true;
    a.prefix = "STUB";
    testzip::WriteFile(t / "z64.zip", testzip::Build(a));
    Selected s;
    ASSERT_TRUE(s.Select(t / "z64.zip")) << s.error;
    ASSERT_EQ(s.zip->FileInfoList.size(), 3u);
    EXPECT_EQ(s.zip->FileInfoList[2]->FileName, "three");
}

TEST(ZipDirectory, SaturatedDiskNumbersComeFromTheZip64Record)
{
    const struct {
        const char* what;
        bool zip64;
    } cases[] = {{"zip64 record gives disk 0", true}, {"no zip64 record", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        testzip::Archive a;
        a.entries = {File("one", "first"), File("sub/two", "second")};
        a.zip64 = c.zip64;
        a.thisDisk = a.cdStartDisk = 0xFFFF;
        testzip::WriteFile(t / "sat.zip", testzip::Build(a));
        Selected s;
        ASSERT_EQ(s.Select(t / "sat.zip"), c.zip64) << s.error;
        ASSERT_EQ(s.zip->FileInfoList.size(), c.zip64 ? 2u : 0u);
        if (!c.zip64)
            continue;
        // One disk: the real library extracts it whole.
        s.zip->DllDirectory = REAL_UNZDLL_DIR;
        s.zip->ExtractDir = t.path;
        s.zip->ShowProgressDialog = false;
        EXPECT_EQ(s.zip->Extract(), 2);
        EXPECT_TRUE(s.zip->BatchOutcome.Complete()) << s.zip->BatchOutcome.Reason;
        for (const auto& e : a.entries)
            EXPECT_EQ(testzip::ReadFile(t / e.name), e.data);
        ChDir("/");
    }
}

TEST(ZipDirectory, UncreatableArchiveRaises)
{
    TempDir t;
    Selected s;
    const std::string path = t / "missing-folder/new.zip";
    EXPECT_FALSE(s.Select(path));
    EXPECT_EQ(s.error, "Unable to create \n\"" + testutil::Native(path) + "\"");
    EXPECT_EQ(s.changed, 0);
}
