// Drive checks and multi-disk prompts, on a fake removable volume.
#include "Zip.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "vcl/scripted.h"
#include "winapi_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

using namespace vcl;
using testutil::TempDir;

namespace {

// A removable volume whose label can change after a number of prompts.
struct FakeVolume {
    // Removable by default, since a label gives a disk number on such drives and not on fixed
    // ones.
    UINT type = DRIVE_REMOVABLE;
    // False makes the volume query fail, as with an empty or unreadable drive.
    bool answers = true;
    std::string label;
    std::string labelAfterPrompt;
    // The number of boxes that must have been shown before the label changes.
    size_t promptsBeforeChange = 1;
    WIN32_VOLUME_HOOKS hooks{};

    FakeVolume()
    {
        // The hooks are plain function pointers and can't capture, so the object reaches them
        // through `context`. It must therefore stay at one address while installed.
        hooks.context = this;
        hooks.driveType = [](void* c, LPCSTR) { return static_cast<FakeVolume*>(c)->type; };
        hooks.volumeLabel = [](void* c, LPCSTR, LPSTR out, DWORD size) -> BOOL {
            auto* v = static_cast<FakeVolume*>(c);
            if (!v->answers)
                return FALSE;
            // The change of disk happens at the next query, not at the prompt itself, and is
            // judged by all boxes recorded so far. That is why the constructor clears them.
            if (!v->labelAfterPrompt.empty() && scripted::Boxes().size() >= v->promptsBeforeChange)
                v->label = v->labelAfterPrompt;
            // strncpy leaves no terminator when the label fills the buffer, so the last byte is
            // set by hand.
            std::strncpy(out, v->label.c_str(), size - 1);
            out[size - 1] = '\0';
            return TRUE;
        };
        Win32SetVolumeHooks(&hooks);
        scripted::ClearBoxes();
        scripted::ClearAnswers();
    }
    ~FakeVolume()
    {
        // Without this the hooks would go on pointing at a destroyed object. One volume at a time:
        // a second one would lose its hooks when the first goes.
        Win32SetVolumeHooks(nullptr);
        scripted::ClearAnswers();
    }
};

// The disk numbers go into the end record alone; the single file holds the whole archive whatever
// they say.
std::string ValidArchive(const TempDir& t, uint16_t thisDisk = 0, uint16_t startDisk = 0)
{
    testzip::Archive a;
    testzip::Entry e;
    e.name = "a.txt";
    e.data = "x";
    a.entries = {e};
    a.thisDisk = thisDisk;
    a.cdStartDisk = startDisk;
    testzip::WriteFile(t / "a.zip", testzip::Build(a));
    return t / "a.zip";
}

} // namespace

TEST(DiskUtils, DiskNumberFromLabel)
{
    TempDir t;
    const std::string path = ValidArchive(t);
    struct Case {
        UINT type;
        const char* label;
        int disk;
    } cases[] = {{DRIVE_REMOVABLE, "PKBACK# 003", 3}, {DRIVE_REMOVABLE, "PKBACK# 001", 1},
                 {DRIVE_FIXED, "PKBACK# 001", 0},     {DRIVE_REMOVABLE, "PKBACK#001", 0},
                 {DRIVE_REMOVABLE, "PKBACK# abc", 0}, {DRIVE_REMOVABLE, "BACKUP", 0}};
    // A number needs a removable drive and "PKBACK# " with its space, then digits. Anything else
    // gives 0, which stands for no disk number.
    for (const Case& c : cases) {
        FakeVolume v;
        v.type = c.type;
        v.label = c.label;
        EXPECT_EQ(DiskNumberFromLabel(path), c.disk) << c.label;
    }
    FakeVolume v;
    v.label = "PKBACK# 002";
    // The label is good, but the file must be on the disk as well.
    EXPECT_EQ(DiskNumberFromLabel(t / "missing.zip"), 0);
}

TEST(DiskUtils, AskForDisk)
{
    TempDir t;
    const std::string path = ValidArchive(t);
    // The boxes take their caption from the application title.
    Application->Title = "Launcher helper";
    {
        FakeVolume v;
        v.label = "PKBACK# 002";
        EXPECT_TRUE(AskForDisk(path, 2));
        EXPECT_TRUE(scripted::Boxes().empty()); // already there: no message
    }
    {
        FakeVolume v;
        v.label = "PKBACK# 001";
        scripted::AnswerButton(IDCANCEL);
        EXPECT_FALSE(AskForDisk(path, 2));
        ASSERT_EQ(scripted::Boxes().size(), 1u);
        const auto& box = scripted::Boxes()[0];
        EXPECT_EQ(box.text, "Insert [ Disk 2 ] of the Zip file into the floppy drive\nbefore "
                            "pressing [ OK ] to continue ...");
        EXPECT_EQ(box.caption, "Launcher helper");
        EXPECT_EQ(box.buttons, unsigned(MB_OKCANCEL));
        EXPECT_EQ(box.icon, unsigned(MB_ICONINFORMATION));
    }
    {
        // Wrong disk after the first OK; the right one after the second.
        FakeVolume v;
        v.label = "PKBACK# 001";
        // Traced: no box yet, label 001, first box; one box is fewer than 2, still 001, second
        // box; now 2 are reached, the query gives 002 and the loop ends.
        v.labelAfterPrompt = "PKBACK# 002";
        v.promptsBeforeChange = 2;
        scripted::AnswerButton(IDOK);
        scripted::AnswerButton(IDOK);
        EXPECT_TRUE(AskForDisk(path, 2));
        EXPECT_EQ(scripted::Boxes().size(), 2u);
    }
}

// A missing archive is normally created on selection, so the drive has to be checked before that
// step, or a file would be written where none can be.
TEST(DiskUtils, UnreadableDriveIsRefusedWithoutCreatingAFile)
{
    TempDir t;
    FakeVolume v;
    v.answers = false;
    TZip zip(nullptr);
    int changed = 0;
    zip.OnContentsChanged = [&](TObject*) { ++changed; };
    try {
        zip.SetArchivePath(t / "new.zip");
        ADD_FAILURE() << "no exception";
    } catch (const ZipException& e) {
        EXPECT_EQ(e.Message, "Unable to access the selected drive!");
    }
    EXPECT_FALSE(FileExists(t / "new.zip"));
    EXPECT_EQ(changed, 0);
}

TEST(DiskUtils, LastDiskPromptAndItsCancel)
{
    TempDir t;
    // A first disk of a set: no end record on it.
    testzip::WriteFile(t / "set.zip", std::string("PK\x03\x04", 4) + std::string(100, '\0'));
    {
        FakeVolume v;
        v.label = "PKBACK# 002";
        scripted::AnswerButton(IDCANCEL);
        TZip zip(nullptr);
        // Cancelling is the user's choice and no error: no exception, just an empty directory.
        EXPECT_NO_THROW(zip.SetArchivePath(t / "set.zip"));
        EXPECT_TRUE(zip.FileInfoList.empty());
        ASSERT_EQ(scripted::Boxes().size(), 1u);
        EXPECT_EQ(scripted::Boxes()[0].text,
                  "This is [ Disk 2 ] of a multiple disk Zip file.\nInsert the last disk of the "
                  "Zip file before pressing [ OK ] to continue ...");
    }
    {
        // OK, and the last disk is now in the drive: the same path holds
        // the last disk's file.
        FakeVolume v;
        v.label = "PKBACK# 002";
        // Kept in memory, because the drive's content is to change under one and the same path.
        const std::string last = testzip::ReadFile(ValidArchive(t, 0, 0));
        testzip::WriteFile(t / "set.zip", std::string("PK\x03\x04", 4) + std::string(100, '\0'));
        // The action runs while the box is being answered, so both file and label are changed
        // before the component looks at the drive again.
        scripted::AnswerButton(IDOK, [&] {
            testzip::WriteFile(t / "set.zip", last);
            v.label = "PKBACK# 003";
        });
        TZip zip(nullptr);
        EXPECT_NO_THROW(zip.SetArchivePath(t / "set.zip"));
        EXPECT_EQ(zip.FileInfoList.size(), 1u);
        EXPECT_EQ(scripted::Boxes().size(), 1u);
    }
}

TEST(DiskUtils, StartDiskPromptCancelEndsWithAnEmptyDirectory)
{
    TempDir t;
    // The end record is on disk 2 and says that the directory starts on disk 1. The drive reports
    // 3, so the start disk is asked for.
    const std::string path = ValidArchive(t, 2, 1);
    FakeVolume v;
    v.label = "PKBACK# 003";
    scripted::AnswerButton(IDCANCEL);
    TZip zip(nullptr);
    EXPECT_NO_THROW(zip.SetArchivePath(path));
    EXPECT_TRUE(zip.FileInfoList.empty());
    ASSERT_EQ(scripted::Boxes().size(), 1u);
    EXPECT_NE(scripted::Boxes()[0].text.find("[ Disk 1 ]"), std::string::npos);
    // A disk of a set is refused by Extract.
    TZip other(nullptr);
    v.label = "PKBACK# 001"; // the start disk is there: no prompt
    // The cancelled prompt is forgotten, so that the count below covers this second component.
    scripted::ClearBoxes();
    other.SetArchivePath(path);
    // The directory is loaded, so Extract's refusal below comes from the disk numbers and not from
    // an empty list.
    ASSERT_EQ(other.FileInfoList.size(), 1u);
    EXPECT_EQ(other.Extract(), 0);
    ASSERT_EQ(scripted::Boxes().size(), 1u);
    EXPECT_EQ(scripted::Boxes()[0].text,
              "Cannot Add, Delete or Extract from a multiple disk Zip file...\nMerge this Zip "
              "file onto the hard disk before retrying.");
}
