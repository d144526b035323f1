// The output tree's files written through a mapping: reserved, filled in
// place, cut to what was produced, and gone when given up.
#include "output_tree.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testutil::TempDir;

TEST(UnzOutputTree, MappedFilesAreReservedFilledAndCut)
{
    TempDir t;
    unz::OutputTree tree;
    std::string why;
    ASSERT_EQ(tree.Open(t / "out", why), unz::TreeResult::Done) << why;
    const unz::OutputFolder* folder = nullptr;
    ASSERT_EQ(tree.Folder({"sub", "kept.bin"}, false, folder, why), unz::TreeResult::Done) << why;

    const size_t reserved = 3u << 20, produced = reserved - 12345;
    {
        unz::PendingFile file(*folder, "kept.bin");
        ASSERT_EQ(file.Create(0644, why), unz::TreeResult::Done) << why;
        uint8_t* map = nullptr;
        ASSERT_EQ(file.Map(reserved, map, why), unz::TreeResult::Done) << why;
        for (size_t i = 0; i < produced; ++i)
            map[i] = uint8_t(i * 7 + i / 4096);
        file.Mapped(produced);
        ASSERT_EQ(file.Commit(0644, 1700000000, unz::Replace::No, why), unz::TreeResult::Done) << why;
    }
    const std::string kept = testzip::ReadFile(t / "out/sub/kept.bin");
    ASSERT_EQ(kept.size(), produced);
    for (size_t i = 0; i < produced; i += 4093)
        ASSERT_EQ(uint8_t(kept[i]), uint8_t(i * 7 + i / 4096)) << i;

    // Given up, the file is emptied and written as usual.
    {
        unz::PendingFile file(*folder, "written.bin");
        ASSERT_EQ(file.Create(0644, why), unz::TreeResult::Done) << why;
        uint8_t* map = nullptr;
        ASSERT_EQ(file.Map(reserved, map, why), unz::TreeResult::Done) << why;
        file.Unmap();
        ASSERT_EQ(file.Write(reinterpret_cast<const uint8_t*>("plain"), 5, why), unz::TreeResult::Done) << why;
        ASSERT_EQ(file.Commit(0644, 1700000000, unz::Replace::No, why), unz::TreeResult::Done) << why;
    }
    EXPECT_EQ(testzip::ReadFile(t / "out/sub/written.bin"), "plain");
    // Never committed, nothing stays.
    {
        unz::PendingFile file(*folder, "dropped.bin");
        ASSERT_EQ(file.Create(0644, why), unz::TreeResult::Done) << why;
        uint8_t* map = nullptr;
        ASSERT_EQ(file.Map(reserved, map, why), unz::TreeResult::Done) << why;
    }
    EXPECT_EQ(testutil::Listing(t / "out/sub"), (std::vector<std::string>{"kept.bin", "written.bin"}));
}
