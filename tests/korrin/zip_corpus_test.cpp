// Every input the fuzzer kept, read again as an archive: each ends in an
// exception of ours or the platform's, or in a directory.
#include "Zip.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

TEST(ZipCorpus, EveryKeptInputEndsCleanly)
{
    std::vector<std::string> files = testutil::Listing(FUZZ_CORPUS_DIR);
    ASSERT_GE(files.size(), 3u);
    for (std::string& f : files)
        f = std::string(FUZZ_CORPUS_DIR) + "/" + f;
    // Disk prompts are cancelled, as a user on a fixed disk must.
    vcl::scripted::SetDefaultAnswer(IDCANCEL);
    // Each is read from a copy in the test's folder, where the other tests'
    // archives are (under Wine the source tree is drive Z:, whose volume
    // query prints a complaint for every archive selected there).
    testutil::TempDir t;
    const std::string copy = t / "input.zip";
    int directories = 0, refused = 0;
    for (const std::string& f : files) {
        std::filesystem::copy_file(f, copy, std::filesystem::copy_options::overwrite_existing);
        TZip zip(nullptr);
        try {
            zip.SetArchivePath(copy);
            ++directories;
        } catch (const vcl::Exception&) {
            ++refused;
            EXPECT_TRUE(zip.FileInfoList.empty()) << f;
        }
    }
    vcl::scripted::SetDefaultAnswer(0);
    EXPECT_GT(directories, 0);
    EXPECT_GT(refused, 0);
}
