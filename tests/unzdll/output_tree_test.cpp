// The output tree's files written through a mapping: reserved, filled in
// place, cut to what was produced, and gone when given up.
#include "output_tree.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

using testutil::TempDir;

namespace {

// What went wrong, in the words the caller would be told; empty when
// nothing did.
std::string Shown(const unz::Result& result)
{
    return result.Ok() ? "" : unz::Describe(result);
}

// The tree opened on `base`, and its folder `under`, made; null when not.
const unz::OutputFolder* OpenFolder(unz::OutputTree& tree, const std::string& base, const std::string& under)
{
    const unz::OutputFolder* folder = nullptr;
    unz::Result result = tree.Open(base);
    if (result.Ok())
        result = tree.Folder({under, "x"}, false, folder);
    if (!result.Ok())
        ADD_FAILURE() << unz::Describe(result);
    return folder;
}

} // namespace

TEST(UnzOutputTree, MappedFilesAreReservedFilledAndCut)
{
    TempDir t;
    unz::OutputTree tree;
    const unz::OutputFolder* folder = OpenFolder(tree, t / "out", "sub");
    ASSERT_TRUE(folder);

    const size_t reserved = 3u << 20, produced = reserved - 12345;
    {
        unz::PendingFile file(*folder, "kept.bin");
        ASSERT_EQ(Shown(file.Create(0644)), "");
        uint8_t* map = nullptr;
        ASSERT_EQ(Shown(file.Map(reserved, map)), "");
        for (size_t i = 0; i < produced; ++i)
            map[i] = uint8_t(i * 7 + i / 4096);
        file.Mapped(produced);
        ASSERT_EQ(Shown(file.Commit(0644, 1700000000, unz::Replace::No)), "");
    }
    const std::string kept = testzip::ReadFile(t / "out/sub/kept.bin");
    ASSERT_EQ(kept.size(), produced);
    for (size_t i = 0; i < produced; i += 4093)
        ASSERT_EQ(uint8_t(kept[i]), uint8_t(i * 7 + i / 4096)) << i;

    // Given up, the file is emptied and written as usual.
    {
        unz::PendingFile file(*folder, "written.bin");
        ASSERT_EQ(Shown(file.Create(0644)), "");
        uint8_t* map = nullptr;
        ASSERT_EQ(Shown(file.Map(reserved, map)), "");
        file.Unmap();
        ASSERT_EQ(Shown(file.Write(reinterpret_cast<const uint8_t*>("plain"), 5)), "");
        ASSERT_EQ(Shown(file.Commit(0644, 1700000000, unz::Replace::No)), "");
    }
    EXPECT_EQ(testzip::ReadFile(t / "out/sub/written.bin"), "plain");
    // Never committed, nothing stays.
    {
        unz::PendingFile file(*folder, "dropped.bin");
        ASSERT_EQ(Shown(file.Create(0644)), "");
        uint8_t* map = nullptr;
        ASSERT_EQ(Shown(file.Map(reserved, map)), "");
    }
    EXPECT_EQ(testutil::Listing(t / "out/sub"), (std::vector<std::string>{"kept.bin", "written.bin"}));
}

// Files written ahead have no name until committed: they take a free name
// only while it is free, replace an old file only when told to, keep their
// mode and time, and a file never committed leaves nothing.  A folder on
// another file system gets a copy.
TEST(UnzOutputTree, UnnamedFilesAppearOnlyUnderTheirNames)
{
    TempDir t;
    unz::OutputTree tree;
    const unz::OutputFolder* folder = OpenFolder(tree, t / "out", "sub");
    ASSERT_TRUE(folder);
    testzip::WriteFile(t / "out/sub/old.txt", "old");
    const int64_t mtime = 1700000000;
    auto unnamed = [&](const std::string& text) {
        return tree.WriteUnnamed(0750, mtime, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };

    std::unique_ptr<unz::PendingFile> fresh = unnamed("fresh"), replacing = unnamed("new"), dropped = unnamed("x");
    ASSERT_TRUE(fresh && replacing && dropped) << "this system makes unnamed files";
    EXPECT_EQ(testutil::Listing(t / "out/sub"), (std::vector<std::string>{"old.txt"}));
    EXPECT_EQ(testutil::Listing(t / "out"), (std::vector<std::string>{"sub"}));

    fresh->Aim(*folder, "fresh.txt");
    ASSERT_EQ(Shown(fresh->Commit(0750, mtime, unz::Replace::No)), "");
    replacing->Aim(*folder, "old.txt");
    EXPECT_EQ(replacing->Commit(0750, mtime, unz::Replace::No).fault, unz::Fault::NameTaken);
    EXPECT_EQ(testzip::ReadFile(t / "out/sub/old.txt"), "old");
    ASSERT_EQ(Shown(replacing->Commit(0750, mtime, unz::Replace::Yes)), "");
    dropped.reset();

    EXPECT_EQ(testutil::Listing(t / "out/sub"), (std::vector<std::string>{"fresh.txt", "old.txt"}));
    EXPECT_EQ(testzip::ReadFile(t / "out/sub/fresh.txt"), "fresh");
    EXPECT_EQ(testzip::ReadFile(t / "out/sub/old.txt"), "new");
    for (const char* name : {"fresh.txt", "old.txt"}) {
        struct stat st;
        ASSERT_EQ(stat((t / "out/sub/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u) << name;
        EXPECT_EQ(st.st_mtime, mtime) << name;
    }

    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    fresh.reset();
    replacing.reset();
    const testutil::SmallDisk other(t / "out/other", "size=1m");
    ASSERT_TRUE(other.mounted);
    unz::OutputTree mounted; // opened after the mount, closed before it goes
    const unz::OutputFolder* across = OpenFolder(mounted, t / "out", "other");
    ASSERT_TRUE(across);
    for (unz::Replace replace : {unz::Replace::No, unz::Replace::Yes}) {
        std::unique_ptr<unz::PendingFile> copied =
            mounted.WriteUnnamed(0640, mtime, reinterpret_cast<const uint8_t*>("across"), 6);
        ASSERT_TRUE(copied);
        copied->Aim(*across, "copied.txt");
        ASSERT_EQ(Shown(copied->Commit(0640, mtime, replace)), "");
        EXPECT_EQ(testzip::ReadFile(other.dir + "/copied.txt"), "across");
        EXPECT_EQ(testutil::Listing(other.dir), (std::vector<std::string>{"copied.txt"}));
    }
}
