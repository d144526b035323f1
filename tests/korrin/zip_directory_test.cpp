// Selecting archives and reading their central directories.
#include "Zip.h"
#include "ZipDlls.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

using namespace vcl;
using testutil::TempDir;

namespace {

// Takes the path in native form, as the callers pass testutil::Native(path): the message quotes
// the path as the component stored it, not as the test spelled it.
std::string NotValid(const std::string& path)
{
    return "\"" + path + "\"\nis not a valid Zip file.";
}

// A fresh component with a count of its change events and the text of its last refusal. The
// handler captures `this`, so moving the object would leave the count going to the old place; the
// tests keep it as a plain local.
struct Selected {
    std::unique_ptr<TZip> zip = std::make_unique<TZip>(nullptr);
    int changed = 0;
    std::string error;
    Selected()
    {
        zip->OnContentsChanged = [this](TObject*) { ++changed; };
    }
    // Assigns the path; the message of a ZipException lands in `error`.
    bool Select(const std::string& path)
    {
        // Exceptions of other types pass through and fail the test. `error` is not cleared on
        // success, so it speaks for the last refused path.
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

// Selecting a path that does not exist is how a new archive comes about: a bare end record is
// written and the selection succeeds with an empty directory.
TEST(ZipDirectory, MissingArchiveIsCreatedEmpty)
{
    TempDir t;
    Selected s;
    ASSERT_TRUE(s.Select(t / "new.zip"));
    const std::string bytes = testzip::ReadFile(t / "new.zip");
    // 4 signature bytes and 18 zero bytes make the 22-byte end record: no entries, no comment.
    EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_TRUE(s.zip->FileInfoList.empty());
    // 0 is a real position here, the record being the whole file; after a reset it is -1.
    EXPECT_EQ(s.zip->EOCH.RecordPosition, 0);
    EXPECT_EQ(s.changed, 1);
    // An archive without entries: Extract does nothing, loads nothing.
    EXPECT_EQ(s.zip->Extract(), 0);
}

// An empty path is a deselection and succeeds: directory, record position and password of the
// archive before it are dropped.
TEST(ZipDirectory, EmptyPathResets)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {File("a.txt")};
    testzip::WriteFile(t / "a.zip", testzip::Build(a));
    Selected s;
    ASSERT_TRUE(s.Select(t / "a.zip"));
    // Set after the first selection, so that the second one has a password to clear.
    s.zip->Password = "secret";
    ASSERT_TRUE(s.Select(""));
    EXPECT_TRUE(s.zip->FileInfoList.empty());
    EXPECT_EQ(s.zip->EOCH.RecordPosition, -1);
    // The record goes back to a blank one that still has its signature.
    EXPECT_EQ(s.zip->EOCH.EndSignature, ziprec::kEndSignature);
    EXPECT_EQ(s.zip->Password, "");
    // One event for a.zip, one for the reset.
    EXPECT_EQ(s.changed, 2);
}

TEST(ZipDirectory, CommentPrependedStubAndNames)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {File("dir/sub/file.txt"), File("b.txt")};
    a.entries[1].comment = "second";
    // Bit 0 of a zip entry's flags means encrypted; the first entry leaves it clear, so both
    // values of Encrypted are seen.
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
    // 122 is the 22-byte record plus the 100 bytes of comment. The position is counted in the
    // file, the 5000 stub bytes included.
    EXPECT_EQ(s.zip->EOCH.RecordPosition, int64_t(bytes.size()) - 122);
    EXPECT_EQ(s.zip->EOCH.ArchiveComment, a.comment);
    EXPECT_EQ(s.zip->EOCH.TotalEntries, 2);
    // The raw header begins with its "PK" signature, which holds only if the shift by the stub was
    // applied before reading.
    EXPECT_EQ(s.zip->FileInfoList[0]->CentralHeader[0], 'P');
}

TEST(ZipDirectory, NotValidCases)
{
    TempDir t;
    struct Case {
        const char* what;
        std::string bytes;
    };
    testzip::Archive farDisk;
    farDisk.entries = {File("a")};
    // The first value past the limit. Each of the two disk fields is tried in an archive of its
    // own, so that neither check can hide the other.
    farDisk.thisDisk = 1001;
    testzip::Archive farStart;
    farStart.entries = {File("a")};
    farStart.cdStartDisk = 1500;
    // 21 bytes is one short of the smallest end record, though the signature is there. The text is
    // longer than 22 bytes but holds no signature.
    const Case cases[] = {
        {"21 bytes", std::string("PK\x05\x06", 4) + std::string(17, '\0')},
        {"text", "This is not an archive at all, just some words."},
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
        // The refused path stays as the archive path, with an empty directory behind it.
        EXPECT_EQ(s.zip->ArchivePath(), testutil::Native(path));
    }
}

// Here the end record itself is accepted, but the entries it announces can't all be read, which
// gives another message than a file without a valid record.
TEST(ZipDirectory, BrokenDirectoryCases)
{
    TempDir t;
    auto Broken = [&](testzip::Archive a, const char* what) {
        const std::string path = t / "broken.zip";
        testzip::WriteFile(path, testzip::Build(a));
        Selected s;
        EXPECT_FALSE(s.Select(path)) << what;
        EXPECT_EQ(s.error, "Error reading CentralFileHeader.") << what;
        // In the first case two good headers come before the missing third. They are dropped too,
        // so that part of a directory can't pass for the whole.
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
    // The last entry by name: the directory was read to its end, in its stored order.
    EXPECT_EQ(s.zip->FileInfoList[2]->FileName, "three");
}

// 0xFFFF in a 16-bit disk field means that the zip64 record has the real number. Without that
// record it can only stand for disk 65535, above the limit of 1000, and the archive is refused.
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
        // The case's zip64 flag is also the expected outcome of the selection.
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
        // The folder of "sub/two" did not exist before, so its creation is covered as well.
        for (const auto& e : a.entries)
            EXPECT_EQ(testzip::ReadFile(t / e.name), e.data);
        // Extract leaves the process in ExtractDir, and Windows does not delete a folder that is
        // some process's current one.
        ChDir("/");
    }
}

// Creating a missing archive does not create the folder above it. The failure is a ZipException
// and no change event is sent.
TEST(ZipDirectory, UncreatableArchiveRaises)
{
    TempDir t;
    Selected s;
    const std::string path = t / "missing-folder/new.zip";
    EXPECT_FALSE(s.Select(path));
    EXPECT_EQ(s.error, "Unable to create \n\"" + testutil::Native(path) + "\"");
    EXPECT_EQ(s.changed, 0);
}

namespace {

// What the unzip library makes of an archive: the entries it lists, or -1
// when it refuses the archive as invalid.  Loaded as the component loads
// it.
struct Listing {
    int64_t entries = 0;
    bool invalid = false;
};

// The record brings back the CallerRef that EntriesTheLibraryLists set, its Listing. The return
// value 0 tells the library to go on.
int32_t UNZ_CALL NoteListing(TUnzCallbackRecord* r)
{
    auto& listing = *static_cast<Listing*>(r->CallerRef);
    if (r->ActionCode == UNZ_ACTION_LIST_ENTRY)
        ++listing.entries;
    if (r->ActionCode == UNZ_ACTION_MESSAGE && r->ValueWord == UNZ_MSG_INVALID_ARCHIVE)
        listing.invalid = true;
    return 0;
}

// Calls the library directly, past Extract, so that its answer owes nothing to the component's
// reading of the archive. `zip` loads the library and has to stay alive through the call, as its
// destruction releases it.
int64_t EntriesTheLibraryLists(const std::string& path)
{
    TZip zip(nullptr);
    zip.DllDirectory = REAL_UNZDLL_DIR;
    if (!zip.LoadUnzDll())
        throw std::runtime_error("the unzip library did not load");
    Listing listing;
    TUnzCallRecord record = UnzNewCallRecord(&listing, NoteListing);
    record.Options = UNZ_OPT_LIST;
    record.ArchiveName = path.c_str();
    record.BaseFolder = "";
    UnzDllExecProc(&record);
    // A refusal outweighs entries reported before it.
    return listing.invalid ? -1 : listing.entries;
}

} // namespace

// The end record is searched for where it can be: up to 22 + 65535 bytes
// from the end, the record whose comment ends the file first, else the
// last one; the zip64 end record at the offset its locator gives, else
// right before the locator.  The component and the library take and
// refuse the same archives, and read the same entries from them.
TEST(ZipDirectory, EndRecordFoundWhereTheLibraryFindsIt)
{
    TempDir t;
    // `after` goes behind the finished archive, so the comment length in the end record does not
    // cover it.
    auto Commented = [](size_t length, const std::string& after = "") {
        testzip::Archive a;
        a.entries = {File("a.txt", "alpha"), File("b.txt", "beta")};
        a.comment = std::string(length, 'c');
        return testzip::Build(a) + after;
    };
    auto Zip64 = [](const std::string& extensible, const std::string& prefix = "") {
        testzip::Archive a;
        a.entries = {File("a.txt", "alpha"), File("b.txt", "beta")};
        a.zip64 = true;
        a.zip64Extensible = extensible;
        a.prefix = prefix;
        return testzip::Build(a);
    };
    // A block of extensible data: its id, its size, its bytes.
    const std::string extensible = std::string("\x34\x12\x08\0\0\0", 6) + "8 bytes!";
    // A comment that holds a record of its own: it does not end the file.
    testzip::Archive decoy;
    decoy.entries = {File("a.txt", "alpha"), File("b.txt", "beta")};
    // 4 + 18 bytes form a whole end record that announces no entries and no comment. The 14 bytes
    // behind it keep it from ending the file; a search that took the last signature would list 0
    // entries, not 2.
    decoy.comment = std::string("PK\x05\x06", 4) + std::string(18, '\0') + "and some words";
    // The window is 22 + 65535 = 65557 bytes. Comments of 65513 and 65514 bytes put the record
    // 65535 and 65536 bytes from the end, on both sides of the 64 KiB step. One byte behind the
    // longest comment puts it at 65558, just out of reach.
    const struct {
        const char* what;
        std::string bytes;
        int64_t entries; // -1: not a zip archive
    } cases[] = {
        {"no comment", Commented(0), 2},
        {"a comment of 65513 bytes", Commented(65513), 2},
        {"a comment of 65514 bytes", Commented(65514), 2},
        {"a comment of 65535 bytes", Commented(65535), 2},
        {"bytes after the archive", Commented(0, std::string(100, 'g')), 2},
        {"bytes after the longest comment", Commented(65535, "g"), -1},
        {"a record inside the comment", testzip::Build(decoy), 2},
        {"a zip64 end record", Zip64(""), 2},
        {"a zip64 end record behind a stub its locator does not count", Zip64("", "STUB"), 2},
        {"a zip64 end record with extensible data", Zip64(extensible), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = t / "c.zip";
        testzip::WriteFile(path, c.bytes);
        Selected s;
        const bool taken = s.Select(path);
        EXPECT_EQ(taken ? int64_t(s.zip->FileInfoList.size()) : -1, c.entries) << s.error;
        if (!taken) {
            EXPECT_EQ(s.error, NotValid(testutil::Native(path)));
        }
        // The same file goes to the library, so a difference between the two readers shows up as
        // one failing check of this pair.
        EXPECT_EQ(EntriesTheLibraryLists(path), c.entries);
    }
}
