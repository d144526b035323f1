// The progress dialog on a real display during a real extraction: a click
// on its Cancel button stops the batch; no event comes after it and no
// partial file is left.
#include "Zip.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace vcl;
using testutil::TempDir;

TEST(ProgressDialog, CancelButtonStopsARealExtraction)
{
    TempDir t;
    // 40 stored files of 1 MiB each: long enough to be cancelled.
    testzip::Archive a;
    std::string data(1 << 20, '\0');
    for (int i = 0; i < 40; ++i) {
        for (size_t k = 0; k < data.size(); ++k)
            data[k] = char((k * 31 + size_t(i) * 7) >> 3);
        testzip::Entry e;
        e.name = "file" + std::to_string(i) + ".bin";
        e.data = data;
        a.entries.push_back(e);
    }
    testzip::WriteFile(t / "big.zip", testzip::Build(a));
    ASSERT_TRUE(testutil::Sh("mkdir -p '" + t.path + "/out'"));

    Application->Title = "ProgressDialogTest";
    Application->Initialize();
    TZip zip(nullptr);
    zip.SetArchivePath(t / "big.zip");
    zip.DllDirectory = REAL_UNZDLL_DIR;
    zip.ExtractDir = t / "out";
    zip.ExtractFlags = 0;
    zip.ShowProgressDialog = true;
    int events = 0, late = 0;
    bool dialogSeen = false;
    RECT shown{}, work{};
    zip.OnZEDProgressEvent = [&](TObject*, const std::string&, int64_t, int64_t) {
        ++events;
        late += zip.CancelRequested;
        if (zip.ProgressForm && zip.ProgressForm->Visible() && !dialogSeen) {
            GetWindowRect(zip.ProgressForm->Handle(), &shown);
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        }
        dialogSeen = dialogSeen || (zip.ProgressForm && zip.ProgressForm->Visible());
        std::this_thread::sleep_for(std::chrono::milliseconds(15)); // a slow disk
    };
    zip.OnZEDEndBatchEvent = [&](TObject*, int64_t, int64_t, int64_t) { ++late; };

    // A user: waits for the dialog, then clicks its Cancel button (at the
    // bottom centre of the 300 x 100 client area).
    ASSERT_TRUE(testutil::Sh("(xdotool search --sync --onlyvisible --name '^ProgressDialogTest$' "
                             "sleep 0.5 mousemove --window %1 150 72 click 1) >/dev/null 2>&1 &"));
    const int32_t result = zip.Extract();

    EXPECT_TRUE(dialogSeen);
    // Without a main form it sits in the middle of the work area, placed by
    // its real size.
    EXPECT_NEAR((shown.left + shown.right) / 2, (work.left + work.right) / 2, 2);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (work.top + work.bottom) / 2, 2);
    EXPECT_TRUE(zip.CancelRequested);
    EXPECT_EQ(late, 0); // nothing after the cancel, no end of batch
    EXPECT_LT(result, 40);
    EXPECT_GT(events, 0);
    // Only whole files: every one there has all its bytes.
    int files = 0;
    for (const std::string& name : testutil::Listing(t / "out")) {
        EXPECT_NE(name.rfind(".unz-", 0), 0u) << "partial file " << name;
        struct stat st;
        ASSERT_EQ(stat((t / "out/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 1 << 20) << name;
        ++files;
    }
    EXPECT_EQ(files, result);
    ChDir("/");
}
