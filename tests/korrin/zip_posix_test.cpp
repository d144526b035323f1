// The zip component's tests that hold on the POSIX build alone: archives
// from Unix tools run through sh, OEM names read into a UTF-8 locale, and
// the progress dialog placed through the stand-ins of the window calls
// (the scripted backend's geometry; on Windows those calls are the
// system's and want real windows).
#include "Zip.h"
#include "support/oem_hosts.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vcl;
using testutil::TempDir;

// Each case writes its own host and version into the first entry and expects both the archive's
// OemNames flag and the decoded first name to follow them. The second entry always has host 0, so
// a reader that looked at any later header would give the wrong answer for some hosts.
TEST(ZipDirectory, OemDecisionFromTheFirstHeader)
{
    // The final 1 replaces a LANG that is already set. It is not put back, so tests run later in
    // the same process see it too.
    setenv("LANG", "en_US.UTF-8", 1);
    TempDir t;
    for (const testzip::OemHostCase& c : testzip::kOemHostCases) {
        testzip::Archive a;
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the b and e of "ber" would join the 81.
        a.entries = {testzip::File("\x81"
                                   "ber.txt",
                                   "content"),
                     testzip::File("x", "content")};
        a.entries[0].host = c.host;
        a.entries[0].version = c.version;
        a.entries[1].host = 0; // only the first header decides
        testzip::WriteFile(t / "oem.zip", testzip::Build(a));
        TZip zip(nullptr);
        ASSERT_NO_THROW(zip.SetArchivePath(t / "oem.zip"));
        EXPECT_EQ(zip.OemNames, c.oem) << int(c.host) << "/" << int(c.version);
        // Decoded, the single byte 0x81 becomes the two UTF-8 bytes C3 BC; otherwise it comes
        // through unchanged.
        EXPECT_EQ(zip.FileInfoList[0]->FileName, c.oem ? "\xC3\xBC"
                                                         "ber.txt"
                                                       : "\x81"
                                                         "ber.txt");
    }
}

TEST(ZipDirectory, ArchivesFromRealTools)
{
    TempDir t;
    ASSERT_TRUE(testutil::Sh("mkdir -p '" + t.path + "/src/sub' && cd '" + t.path +
                             "/src' && printf hello > a.txt && printf world > sub/b.txt"));
    // The zip64 row forces zip64 fields onto five-byte files, so that layout is read without
    // needing a huge archive.
    struct Tool {
        const char* name;
        std::string command;
    } tools[] = {
        {"zip", "cd '" + t.path + "/src' && zip -qr ../out.zip a.txt sub"},
        {"python", "cd '" + t.path +
                       "/src' && python3 -c \"import zipfile; z=zipfile.ZipFile('../out.zip','w',"
                       "zipfile.ZIP_DEFLATED); z.write('a.txt'); z.write('sub/b.txt'); z.close()\""},
        {"python zip64",
         "cd '" + t.path +
             "/src' && python3 -c \"import zipfile; z=zipfile.ZipFile('../out.zip','w');"
             "[z.open(n,'w',force_zip64=True).write(open(n,'rb').read()) for n in ('a.txt','sub/b.txt')]; z.close()\""},
        {"7z", "cd '" + t.path + "/src' && 7zz a -tzip -bd ../out.zip a.txt sub > /dev/null"},
        {"bsdtar", "cd '" + t.path + "/src' && bsdtar -a -cf ../out.zip a.txt sub"},
    };
    for (const Tool& tool : tools) {
        // zip and 7zz add to an archive that already exists, so a leftover file would let one tool
        // pass on another's entries. On the first round there is nothing to remove, and the result
        // is ignored.
        std::remove((t / "out.zip").c_str());
        ASSERT_TRUE(testutil::Sh(tool.command)) << tool.name;
        TZip zip(nullptr);
        ASSERT_NO_THROW(zip.SetArchivePath(t / "out.zip")) << tool.name;
        std::vector<std::string> names;
        for (auto& f : zip.FileInfoList)
            names.push_back(f->FileName);
        // Names are searched for, not compared by position, because tools may order entries
        // differently or add one for the folder itself.
        EXPECT_NE(std::find(names.begin(), names.end(), "a.txt"), names.end()) << tool.name;
        // The tools are given sub/b.txt, but the component lists folders with backslashes.
        EXPECT_NE(std::find(names.begin(), names.end(), "sub\\b.txt"), names.end()) << tool.name;
    }
}

TEST(ZipExtract, ProgressDialogCentredWithoutAMainWindow)
{
    TZip zip(nullptr);
    TProgressForm form(&zip);
    // Centred in the work area (1280 x 1024 here).
    form.Show();
    form.PlaceOnScreen();
    // The dialog is 300 x 100, which puts it at 490, 462.
    EXPECT_EQ(form.Left(), (1280 - 300) / 2);
    EXPECT_EQ(form.Top(), (1024 - 100) / 2);
}

TEST(ZipExtract, ProgressDialogSitsOverWhereTheMainWindowReallyIs)
{
    TZip zip(nullptr);
    Application->Reset();
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->SetLeft(576); // designed there, shown in the middle of the screen
    main->SetTop(258);
    main->SetClientWidth(327);
    main->SetClientHeight(75);
    main->SetPosition(poScreenCenter);
    main->Show();
    // Whole-number division gives 476 and 474. Using the designed 576, 258 instead would put the
    // dialog 100 pixels too far right.
    const int mainLeft = (1280 - 327) / 2, mainTop = (1024 - 75) / 2;
    ASSERT_EQ(main->Left(), mainLeft);
    TProgressForm form(&zip);
    form.Show();
    form.PlaceOnScreen();
    EXPECT_EQ(form.Left(), mainLeft + (327 - 300) / 2);
    // The dialog is taller than the main window, so the offset is negative: -25 / 2 truncates to
    // -12, giving a top of 462. The left is 476 + 13 = 489.
    EXPECT_EQ(form.Top(), mainTop + (75 - 100) / 2);
    Application->Reset();
}
