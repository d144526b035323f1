/*
 * Exercises the runtime functions for strings, arguments, files, dates and resources on a POSIX
 * system, where paths start with a slash and drive letters mean nothing. Tests that touch the disk
 * work inside their own TempDir. The date formats are shared by the whole process, so the test
 * that changes them puts them back for the tests that follow.
 */
#include "disk_answers.h"
#include "support/temp_dir.h"
#include "vcl/sysutils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

using namespace vcl;

using testutil::TempDir;

TEST(Runtime, TrimRemovesCodesZeroToThirtyTwo)
{
    EXPECT_EQ(Trim(std::string("\x01\t  a b \r\n\x1f ", 11)), "a b");
    // The length is passed because the text holds zero bytes, where a plain literal would end.
    EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(Trim("   "), "");
    // These bytes are negative where char is signed, so a signed comparison with 32 would trim
    // them away.
    EXPECT_EQ(Trim("\xC3\xA9"), "\xC3\xA9"); // bytes above 127 stay
}

TEST(Runtime, ParamStrSkipsEmptyArguments)
{
    // Two of the five arguments are empty. The others move up, so "dest dir" is number 2 although
    // it stands at index 3.
    const char* argv[] = {"prog", "-x", "", "dest dir", "", "pack.zip"};
    SetCommandLine(6, argv);
    EXPECT_EQ(ParamCount(), 3);
    EXPECT_EQ(ParamStr(1), "-x");
    EXPECT_EQ(ParamStr(2), "dest dir");
    EXPECT_EQ(ParamStr(3), "pack.zip");
    // Numbers outside the range, above or below, give an empty string and raise nothing.
    EXPECT_EQ(ParamStr(4), "");
    EXPECT_EQ(ParamStr(-1), "");
    EXPECT_EQ(ParamStr(0).front(), '/'); // the program's full path
}

TEST(Runtime, FilesAndFolders)
{
    TempDir t;
    const std::string file = t.path + "/f.txt";
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(t.path)); // a folder is no file
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(t.path));
    EXPECT_FALSE(DirectoryExists(file));

    EXPECT_TRUE(ForceDirectories(t.path + "/a/b/c/"));
    EXPECT_TRUE(DirectoryExists(t.path + "/a/b/c"));
    // A folder can't be made beneath a regular file, and that is reported by the result. Only the
    // empty path below raises.
    EXPECT_FALSE(ForceDirectories(file + "/below"));
    try {
        ForceDirectories("");
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message, "Unable to create directory");
    }

    EXPECT_FALSE(DeleteFile(t.path + "/a")); // folders are not deleted
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(DeleteFile(file));
    EXPECT_THROW(ChDir(t.path + "/missing"), EInOutError);
}

TEST(Runtime, FileOpenSeekAndSharing)
{
    TempDir t;
    const std::string file = t.path + "/data";
    std::ofstream(file) << std::string(1000, 'z');
    const int h = FileOpen(file, fmOpenRead);
    ASSERT_GE(h, 0);
    // Origin 2 counts from the end, so seeking by 0 returns the file's size.
    EXPECT_EQ(FileSeek(h, int32_t(0), 2), 1000);
    // Opened without sharing: a second opener that asks is refused.
    EXPECT_EQ(FileOpen(file, fmOpenRead | fmShareDenyWrite), -1);
    // The first handle has to be closed before the same request can succeed.
    FileClose(h);
    const int again = FileOpen(file, fmOpenRead | fmShareDenyWrite);
    EXPECT_GE(again, 0);
    FileClose(again);
    EXPECT_EQ(FileSeek(-1, int32_t(0), 2), -1);
    EXPECT_EQ(FileOpen(t.path + "/missing", fmOpenRead), -1);
}

TEST(Disk, MeasuresRegularFilesOnlyAndNeverWaits)
{
    TempDir t;
    const std::string file = t.path + "/data";
    std::ofstream(file) << std::string(1000, 'z');
    const std::string fifo = t.path + "/fifo"; // no writer: a blocking open would wait for good
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A size of -1 goes with everything but a regular file. The kind tells apart something that
    // exists but is no file from a path that could not be opened.
    ExpectMeasures({
        {file, akFile, 1000},
        {fifo, akNotAFile, -1},
        {"/dev/null", akNotAFile, -1},
        {t.path, akNotAFile, -1},
        {t.path + "/missing", akNotOpened, -1},
    });
}

TEST(Disk, FreeRoomOfAFolderAndOfNone)
{
    TempDir t;
    EXPECT_GT(FreeRoomIn(t.path).bytes, 0);
    ExpectNoRoomIn(t.path + "/missing");
}

TEST(Runtime, PathParts)
{
    // Only the last extension is replaced, so a.b.zip becomes a.b.trace. A name without one has it
    // added, and the dot in the folder dir.v2 does not count. A network path's drive is its server
    // and share.
    struct Case {
        const char* path;
        const char* dir;
        const char* drive;
        const char* trace;
    } cases[] = {
        {"/usr/bin/korrin", "/usr/bin/", "", "/usr/bin/korrin.trace"},
        {"rel/a.b.zip", "rel/", "", "rel/a.b.trace"},
        {"noext", "", "", "noext.trace"},
        {"/dir.v2/file", "/dir.v2/", "", "/dir.v2/file.trace"},
        {"//server/share/x.zip", "//server/share/", "//server/share", "//server/share/x.trace"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".trace"), c.trace) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_FALSE(IsRelativePath("/usr/bin/korrin"));
    EXPECT_TRUE(IsRelativePath("bin/korrin"));
    EXPECT_TRUE(IsRelativePath("C:\\korrin.exe")); // no drives here
}

TEST(Runtime, Format)
{
    // The doubled percent sign prints one and uses up no argument.
    EXPECT_EQ(Format("Insert [ Disk %d ] of %s%%", {3, "x"}), "Insert [ Disk 3 ] of x%");
    // A width of 5 pads 42 on the left, while the minus sign pads ab on the right.
    EXPECT_EQ(Format("[%5d|%-4s]", {42, "ab"}), "[   42|ab  ]");
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
}

TEST(Runtime, DateFormatsLeaveOutAZeroTime)
{
    // A reference to the shared settings, so the assignments below change what the date functions
    // use. The copy in saved restores them afterwards.
    TFormatSettings& fs = FormatSettings();
    const TFormatSettings saved = fs;
    fs.ShortDateFormat = "m/d/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    const TDateTime day = EncodeDate(2012, 5, 10);
    // A date is a count of days and a time is a fraction of one, so adding them gives a moment.
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(13, 50, 2, 0)), "5/10/2012 13:50:02");
    EXPECT_EQ(DateTimeToStr(day), "5/10/2012");
    // Milliseconds alone still count as a zero time.
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 0, 400)), "5/10/2012");
    EXPECT_EQ(DateTimeToStr(day + EncodeTime(0, 0, 1, 0)), "5/10/2012 00:00:01");
    EXPECT_EQ(TimeToStr(day + EncodeTime(7, 5, 9, 0)), "07:05:09");
    EXPECT_EQ(DateToStr(day), "5/10/2012");
    fs.LongTimeFormat = "h:nn:ss ampm";
    // The ampm mark switches h to the 12-hour clock, so 13:05 prints as 1:05.
    EXPECT_EQ(TimeToStr(EncodeTime(13, 5, 0, 0)), "1:05:00 PM");
    fs = saved;

    int y, m, d;
    DecodeDate(EncodeDate(2000, 2, 29), y, m, d);
    // Packs the three parts into one number to compare them at once: 2000 * 10000 + 2 * 100 + 29.
    // The year 2000 is a leap year because 400 divides it.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
    // Day 0 is 30 December 1899, which makes 1 January 1900 day 2.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    const TDateTime now = Now();
    DecodeDate(now, y, m, d);
    EXPECT_GE(y, 2024);
}

TEST(Runtime, LocaleFormatsAreReadFromTheEnvironment)
{
    // The C locale's %x and %X in the platform's notation.
    EXPECT_FALSE(FormatSettings().ShortDateFormat.empty());
    EXPECT_FALSE(FormatSettings().LongTimeFormat.empty());
}

TEST(Runtime, ResourceStrings)
{
    // Static storage keeps the table alive for the rest of the run, so a pointer to it stays valid
    // after this test.
    static const TResStringRec table[] = {{65000, "first"}, {65001, "second %d"}};
    RegisterStringTable(table, 2);
    EXPECT_EQ(LoadResString(65001), "second %d");
    // One below the first registered number: an unknown number raises and does not give an empty
    // text.
    EXPECT_THROW(LoadResString(64999), EResNotFound);
}
