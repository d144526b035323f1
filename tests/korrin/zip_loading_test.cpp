// Loading the unzip library: version check, entry points, folders and the
// delimiter that joins a folder to the library's name.
#include "Zip.h"
#include "ZipDlls.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "vcl/sysutils.h"

#include <gtest/gtest.h>

#include <string>

using testutil::TempDir;

namespace {

std::string Folder(const char* name)
{
    return std::string(FAKE_UNZDLL_DIR) + "/" + name;
}

} // namespace

TEST(ZipDlls, VersionCheckAndEntryPoints)
{
    {
        TZip zip(nullptr);
        zip.DllDirectory = Folder("v160");
        EXPECT_TRUE(zip.LoadUnzDll());
        EXPECT_NE(UnzDllHandle, nullptr);
        EXPECT_EQ(GetUnzDllVersionProc(), 160u);
        // Loaded once per process: a second call finds it loaded.
        HMODULE first = UnzDllHandle;
        TZip other(nullptr);
        EXPECT_TRUE(other.LoadUnzDll());
        EXPECT_EQ(UnzDllHandle, first);
    }
    // Destroying a TZip released it; the next load loads again.
    EXPECT_EQ(UnzDllHandle, nullptr);
    {
        TZip zip(nullptr);
        zip.DllDirectory = Folder("v159");
        try {
            zip.LoadUnzDll();
            ADD_FAILURE() << "no exception";
        } catch (const ZipException& e) {
            EXPECT_EQ(e.Message, "Error - invalid version of ZipDll.dll or UnzDll.dll");
        }
        EXPECT_EQ(UnzDllHandle, nullptr);
        zip.DllDirectory = Folder("noversion");
        EXPECT_FALSE(zip.LoadUnzDll());
        EXPECT_EQ(UnzDllHandle, nullptr);
        zip.DllDirectory = Folder("missing");
        EXPECT_FALSE(zip.LoadUnzDll());
        // The version compares unsigned: 0x80000000 is far above 160.
        zip.DllDirectory = Folder("vhigh");
        EXPECT_TRUE(zip.LoadUnzDll());
        zip.UnloadUnzDll();
        EXPECT_EQ(UnzDllHandle, nullptr);
    }
    // With and without a trailing delimiter.
    for (const std::string& dir : {Folder("v160"), Folder("v160") + "/"}) {
        TZip zip(nullptr);
        zip.DllDirectory = dir;
        EXPECT_TRUE(zip.LoadUnzDll()) << dir;
    }
    // The error mode is always put back.
    const UINT before = SetErrorMode(0);
    SetErrorMode(before);
    {
        TZip zip(nullptr);
        zip.DllDirectory = Folder("v159");
        EXPECT_THROW(zip.LoadUnzDll(), ZipException);
    }
    EXPECT_EQ(SetErrorMode(before), before);
}

TEST(ZipDlls, ExtractReportsAMissingLibrary)
{
    // A real archive with one entry, then a library folder without it.
    TempDir t;
    const std::string path = t / "a.zip";
    testzip::Archive a;
    a.entries = {testzip::File("a.txt", "x")};
    testzip::WriteFile(path, testzip::Build(a));
    TZip zip(nullptr);
    zip.SetArchivePath(path);
    zip.DllDirectory = Folder("missing");
    zip.ShowProgressDialog = false;
    try {
        zip.Extract();
        ADD_FAILURE() << "no exception";
    } catch (const ZipException& e) {
        EXPECT_EQ(e.Message, "Unable to load \"UnzDll.dll\".");
    }
}

TEST(DiskUtils, WithTrailingPathDelimiterAppendsItOnce)
{
    using vcl::PathDelim;
    EXPECT_EQ(WithTrailingPathDelimiter(""), "");
    EXPECT_EQ(WithTrailingPathDelimiter("/libs"), std::string("/libs") + PathDelim);
    EXPECT_EQ(WithTrailingPathDelimiter("/libs/"), "/libs/");
    EXPECT_EQ(WithTrailingPathDelimiter(std::string("/libs") + PathDelim), std::string("/libs") + PathDelim);
    EXPECT_EQ(DriveTypeOfPath(""), UINT(DRIVE_NO_ROOT_DIR));
    TempDir t;
    EXPECT_EQ(DriveTypeOfPath(t / "x.zip"), UINT(DRIVE_FIXED));
}
