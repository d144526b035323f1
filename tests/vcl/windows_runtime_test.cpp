// The run-time routines and the registry on Windows: path rules with
// drives and shares, the system's file sharing, the real registry, dates
// in the user's calendar, what the disk answers without waiting.
#include "disk_answers.h"
#include "vcl/registry.h"
#include "vcl/sysutils.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>

using namespace vcl;

namespace {

// A fresh folder under the user's temporary folder, removed afterwards.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        path = std::string(base) + "vcltest" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        std::string list = path + '\0' + '\0';
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_DELETE;
        op.pFrom = list.c_str();
        op.fFlags = FOF_NO_UI;
        SHFileOperationA(&op);
    }
};

} // namespace

TEST(WindowsRuntime, PathPartsWithDrivesAndShares)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* drive;
        bool relative;
    } cases[] = {
        {"C:\\Program Files\\korrin.exe", "C:\\Program Files\\", "korrin.exe", "C:", false},
        {"C:korrin.exe", "C:", "korrin.exe", "C:", false},
        {"\\\\server\\share\\x.zip", "\\\\server\\share\\", "x.zip", "\\\\server\\share", false},
        {"//server/share/d/x.zip", "//server/share/d/", "x.zip", "//server/share", false},
        {"\\temp\\a.zip", "\\temp\\", "a.zip", "", false},
        {"sub/dir\\setup.exe", "sub/dir\\", "setup.exe", "", true},
        {"setup.exe", "", "setup.exe", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.path;
        EXPECT_EQ(IsRelativePath(c.path), c.relative) << c.path;
    }
    EXPECT_EQ(ChangeFileExt("C:\\dir.v2\\file", ".trace"), "C:\\dir.v2\\file.trace");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\a"), "C:\\a\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:/a/"), "C:/a/");
    EXPECT_EQ(ExpandFileName("C:\\a\\b\\..\\c/./d.zip"), "C:\\a\\c\\d.zip");
    EXPECT_EQ(ParamStr(0).substr(1, 2), ":\\");
}

TEST(WindowsRuntime, FoldersAndTheCurrentOne)
{
    TempFolder t;
    EXPECT_TRUE(ForceDirectories(t.path + "\\a/b\\c\\"));
    EXPECT_TRUE(DirectoryExists(t.path + "\\a\\b\\c"));
    EXPECT_TRUE(ForceDirectories("C:\\"));
    const std::string saved = GetCurrentDir();
    ChDir(t.path + "\\a");
    EXPECT_EQ(ExpandFileName("b\\x.txt"), t.path + "\\a\\b\\x.txt");
    ChDir(saved);
    EXPECT_THROW(ChDir(t.path + "\\missing"), EInOutError);
    EXPECT_FALSE(DeleteFile(t.path + "\\a")); // folders are not deleted
}

TEST(WindowsRuntime, ShareModesAreTheSystems)
{
    TempFolder t;
    const std::string file = t.path + "\\data";
    {
        TFileStream out(file, fmCreate);
        out.WriteBuffer(std::string(1000, 'z').data(), 1000);
        EXPECT_EQ(out.Size(), 1000);
    }
    const int h = FileOpen(file, fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(h, -1);
    EXPECT_EQ(FileSeek(h, int32_t(0), 2), 1000);
    // Others may read but not write while it is open.
    const int reader = FileOpen(file, fmOpenRead | fmShareDenyWrite);
    EXPECT_NE(reader, -1);
    FileClose(reader);
    EXPECT_EQ(FileOpen(file, fmOpenReadWrite | fmShareDenyNone), -1);
    FileClose(h);
    const int exclusive = FileOpen(file, fmOpenRead | fmShareExclusive);
    ASSERT_NE(exclusive, -1);
    EXPECT_EQ(FileOpen(file, fmOpenRead | fmShareDenyNone), -1);
    FileClose(exclusive);
    EXPECT_THROW(TFileStream(t.path + "\\missing", fmOpenRead), EFOpenError);
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(FileExists(file));
}

TEST(WindowsDisk, MeasuresFilesOnDiskOnly)
{
    TempFolder t;
    const std::string file = t.path + "\\data";
    TFileStream(file, fmCreate).WriteBuffer(std::string(1000, 'z').data(), 1000);
    ExpectMeasures({
        {file, akFile, 1000},
        {"NUL", akNotAFile, -1},
        {t.path + "\\missing", akNotOpened, -1},
    });
}

TEST(WindowsDisk, FreeBytesButNoCountOfFiles)
{
    TempFolder t;
    const TFreeRoom room = FreeRoomIn(t.path);
    EXPECT_GT(room.bytes, 0);
    EXPECT_EQ(room.files, -1);
    ExpectNoRoomIn(t.path + "\\missing");
}

TEST(WindowsRuntime, BinaryValuesInTheRealRegistry)
{
    const std::string key = "Software\\VclTest" + std::to_string(GetCurrentProcessId());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    const double stamp = 41039.5;
    reg.WriteBinaryData("Stamp", &stamp, sizeof stamp);
    EXPECT_TRUE(reg.ValueExists("stamp"));
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "Stamp", RRF_RT_ANY, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, DWORD(sizeof stamp));
    std::vector<uint8_t> back;
    ASSERT_TRUE(reg.ReadBinaryData("Stamp", back));
    EXPECT_EQ(back.size(), sizeof stamp);
    EXPECT_TRUE(reg.DeleteValue("Stamp"));
    EXPECT_FALSE(reg.ValueExists("Stamp"));
    reg.CloseKey();
    EXPECT_FALSE(reg.OpenKey(key + "\\missing", false));
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

TEST(WindowsRuntime, RegionalFormatsInTheLayersNotation)
{
    const TFormatSettings& fs = FormatSettings();
    // Minutes are n in the layer's notation; the system's m never stays in
    // a time format.
    EXPECT_NE(fs.LongTimeFormat.find("nn"), std::string::npos) << fs.LongTimeFormat;
    // The year: Gregorian (y), or in the user's calendar (e) where that is
    // another.
    EXPECT_NE(fs.ShortDateFormat.find_first_of("ye"), std::string::npos) << fs.ShortDateFormat;
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    EXPECT_GE(y, 2024);
}

// Dates are written in the user's calendar: the Thai solar calendar counts
// years of the Buddhist era.  The Thai row runs in a Thai locale (under
// Wine: LC_ALL=th_TH.UTF-8), the Gregorian one in most others.
TEST(WindowsRuntime, DatesAreWrittenInTheUsersCalendar)
{
    DWORD calendar = 0;
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICALENDARTYPE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPSTR>(&calendar), sizeof calendar),
              0);
    const struct {
        CALID calendar;
        const char* fullYear;
        const char* shortYear;
    } years[] = {{CAL_GREGORIAN, "2026", "26"}, {CAL_THAI, "2569", "69"}};
    const auto* row =
        std::find_if(std::begin(years), std::end(years), [&](const auto& r) { return r.calendar == calendar; });
    if (row == std::end(years))
        GTEST_SKIP() << "no expected years for calendar " << calendar;
    const TDateTime date = EncodeDate(2026, 12, 17);
    EXPECT_EQ(FormatDateTime("ee", date), row->fullYear);
    EXPECT_EQ(FormatDateTime("e", date), row->shortYear);
    // The caption's date: the short date format, its year in the calendar.
    const std::string shortDate = DateToStr(date);
    EXPECT_NE(shortDate.find(row->fullYear), std::string::npos) << shortDate;
}
