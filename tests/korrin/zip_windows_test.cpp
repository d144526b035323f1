// The zip component on Windows: drive letters, names in the system's code
// pages, library folders written with backslashes.
#include "Zip.h"
#include "ZipStrings.h"
#include "vcl/sysutils.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using testutil::Native;
using testutil::TempDir;

namespace {

// A drive letter ("Q:") that no volume has; empty when every one is used.
std::string MissingDrive()
{
    const DWORD used = GetLogicalDrives();
    for (int i = 'Y' - 'A'; i >= 'D' - 'A'; --i)
        if (!(used & (DWORD(1) << i)))
            return std::string(1, char('A' + i)) + ":";
    return {};
}

// OEM text as the ANSI code page spells it, through UTF-16.
std::string OemAsAnsi(const std::string& oem)
{
    wchar_t wide[256];
    const int n = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), int(oem.size()), wide, 256);
    char ansi[256];
    const int m = WideCharToMultiByte(CP_ACP, 0, wide, n, ansi, sizeof ansi, nullptr, nullptr);
    return std::string(ansi, size_t(m));
}

} // namespace

TEST(ZipWindows, ArchiveOnAMissingDriveIsRefused)
{
    const std::string drive = MissingDrive();
    ASSERT_FALSE(drive.empty());
    EXPECT_EQ(DriveTypeOfPath(drive + "\\new.zip"), UINT(DRIVE_NO_ROOT_DIR));
    TZip zip(nullptr);
    int changed = 0;
    zip.OnContentsChanged = [&](vcl::TObject*) { ++changed; };
    try {
        zip.SetArchivePath(drive + "\\new.zip");
        ADD_FAILURE() << "no exception";
    } catch (const ZipException& e) {
        EXPECT_EQ(e.Message, "Unable to access the selected drive!");
    }
    EXPECT_EQ(changed, 0);
}

TEST(ZipWindows, OemNamesComeInTheAnsiCodePage)
{
    const std::string oem = "\x81"
                            "ber.txt";
    const std::string ansi = OemAsAnsi(oem);
    ASSERT_NE(ansi, oem) << "code pages " << GetOEMCP() << " and " << GetACP() << " spell it alike";
    TempDir t;
    for (const uint8_t host : {0, 3}) { // MS-DOS names are OEM text, Unix names are not
        testzip::Archive a;
        a.entries = {testzip::File(oem, "content")};
        a.entries[0].host = host;
        testzip::WriteFile(t / "oem.zip", testzip::Build(a));
        TZip zip(nullptr);
        ASSERT_NO_THROW(zip.SetArchivePath(t / "oem.zip"));
        EXPECT_EQ(zip.FileInfoList[0]->FileName, host == 0 ? ansi : oem) << int(host);
    }
}

TEST(ZipWindows, LibraryFolderWithBackslashes)
{
    const std::string folder = Native(std::string(FAKE_UNZDLL_DIR) + "/v160");
    for (const std::string& dir : {folder, folder + "\\"}) {
        TZip zip(nullptr);
        zip.DllDirectory = dir;
        EXPECT_TRUE(zip.LoadUnzDll()) << dir;
    }
}

TEST(ZipWindows, TextsAreThaiStringTableResourcesLoadedWhenUsed)
{
    // String tables are stored in blocks of 16 identifiers.
    for (const TZipStringId id : {SZipDriveError, SZipCrcError, SZipProgressCancel}) {
        const HRSRC block = FindResourceExW(nullptr, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(id / 16 + 1),
                                            MAKELANGID(LANG_THAI, SUBLANG_DEFAULT));
        EXPECT_NE(block, nullptr) << id;
    }
    EXPECT_EQ(ZipString(SZipNotValid), "\"%s\"\nis not a valid Zip file.");
    EXPECT_EQ(ZipString(SZipProgressCancel), "&Cancel");
    // No table is registered beside the resources.
    EXPECT_THROW(vcl::LoadResString(SZipDriveError - 1), vcl::EResNotFound);
}
