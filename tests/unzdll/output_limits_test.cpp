// What the output tree costs and keeps at the system's limits: memory by
// the folders met, not their depth; few descriptors; and files that take
// from their folder what the system gives a file made there (a
// set-group-ID folder's group, a default ACL), however they were written.
#include "output_tree.h"
#include "support/address_space.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testutil::TempDir;
using testzip::File;
using namespace unztest;

namespace {

std::string Zip(const TempDir& t, std::vector<testzip::Entry> entries, const std::string& name = "a.zip")
{
    testzip::Archive a;
    a.entries = std::move(entries);
    testzip::WriteFile(t / name, testzip::Build(a));
    return t / name;
}

// The file at `path` below `base`, read one component at a time: a deep
// path is longer than the system takes whole.  Empty when missing.
std::string ReadBelow(const std::string& base, const std::string& path)
{
    int at = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    for (size_t slash; at >= 0 && (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        const int next = openat(at, path.substr(start, slash - start).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(at);
        at = next;
    }
    if (at < 0)
        return "";
    const int fd = openat(at, path.substr(start).c_str(), O_RDONLY | O_CLOEXEC);
    close(at);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(n));
    if (fd >= 0)
        close(fd);
    return bytes;
}

// `call`'s exit status in a child process that may hold at most `most`
// descriptors and already holds all but `free` of them; -1 when the child
// could not be set up that way.
int ExitStatusWithFewDescriptors(rlim_t most, int free, const std::function<int()>& call)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{most, most};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(100);
        int last = 0;
        while ((last = dup(STDERR_FILENO)) >= 0 && last < int(most) - free)
            ;
        _exit(call());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

} // namespace

// Two chains of 30,000 folders each, a file at the bottom: their names
// take 120 KB, the folders' whole paths would take 1.8 GB.  They come out
// in an address space that grows by 192 MiB at most.
TEST(UnzOutputLimits, DeepChainsTakeMemoryByTheirFoldersNotTheirDepth)
{
    if (testutil::kSanitized)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    TempDir t;
    std::string chain;
    for (int i = 0; i < 30000; ++i)
        chain += "d/";
    const std::string archive =
        Zip(t, {File("a/" + chain + "bottom.txt", "a's"), File("b/" + chain + "bottom.txt", "b's")});
    const auto extract = [&] { return Extract(archive, t / "out").count; };
    EXPECT_EQ(testutil::ExitStatusUnderAddressLimit(192u << 20, extract), 2);
    EXPECT_EQ(ReadBelow(t / "out", "a/" + chain + "bottom.txt"), "a's");
    EXPECT_EQ(ReadBelow(t / "out", "b/" + chain + "bottom.txt"), "b's");
}

// 600 folders of a file each, in a process that may open 96 files and has
// 24 of them left: the folders held and the files written ahead are
// sized from the limit, and when descriptors still run out the folders
// held are let go and the step tried again.
TEST(UnzOutputLimits, FewDescriptorsLeftStillExtractEverything)
{
    TempDir t;
    std::vector<testzip::Entry> entries;
    for (int i = 0; i < 600; ++i)
        entries.push_back(File("f" + std::to_string(i) + "/file.txt", "file " + std::to_string(i)));
    const std::string archive = Zip(t, entries);
    const auto extract = [&] { return Extract(archive, t / "out").count; };
    ASSERT_EQ(ExitStatusWithFewDescriptors(96, 24, [&] { return extract() == 600 ? 0 : 1; }), 0);
    for (int i = 0; i < 600; i += 37)
        EXPECT_EQ(testzip::ReadFile(t / ("out/f" + std::to_string(i) + "/file.txt")), "file " + std::to_string(i));
}

// With every descriptor taken, the folders held are let go for the next
// folder and file, not the file failed.
TEST(UnzOutputLimits, OutOfDescriptorsTheFoldersHeldAreLetGo)
{
    TempDir t;
    const auto write = [&] {
        unz::OutputTree tree;
        const unz::OutputFolder* folder = nullptr;
        if (!tree.Open(t / "out").Ok())
            return 2;
        for (int i = 0; i < 40; ++i)
            if (!tree.Folder({"f" + std::to_string(i), "x"}, false, folder).Ok())
                return 3;
        while (dup(STDERR_FILENO) >= 0)
            ;
        if (!tree.Folder({"last", "x"}, false, folder).Ok())
            return 4;
        unz::PendingFile file(*folder, "x");
        const uint8_t bytes[] = "written";
        if (!file.Create(0644).Ok() || !file.Write(bytes, 7).Ok() ||
            !file.Commit(0644, 1700000000, unz::Replace::No).Ok())
            return 5;
        return 0;
    };
    EXPECT_EQ(ExitStatusWithFewDescriptors(64, 64, write), 0);
    EXPECT_EQ(testzip::ReadFile(t / "out/last/x"), "written");
}

namespace {

constexpr gid_t kSharedGroup = 54321;
constexpr uint32_t kAclUser = 54322;
constexpr const char* kAccessAcl = "system.posix_acl_access";

// A default ACL giving the user kAclUser everything, in the system's
// extended attribute form (version 2, then tag, permissions, id).
std::string DefaultAcl()
{
    struct Item {
        uint16_t tag, perm;
        uint32_t id;
    };
    constexpr uint32_t kUndefined = 0xFFFFFFFFu;
    const Item items[] = {{0x01, 7, kUndefined},
                          {0x02, 7, kAclUser},
                          {0x04, 5, kUndefined},
                          {0x10, 7, kUndefined},
                          {0x20, 5, kUndefined}};
    const uint32_t version = 2;
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    for (const Item& item : items)
        acl.append(reinterpret_cast<const char*>(&item), sizeof item);
    return acl;
}

// Whether `path`'s own ACL names kAclUser, as one taken from the folder's
// default ACL does.
bool AclNamesTheUser(const std::string& path)
{
    char acl[512];
    const ssize_t n = getxattr(path.c_str(), kAccessAcl, acl, sizeof acl);
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        uint16_t tag;
        uint32_t id;
        std::memcpy(&tag, acl + at, 2);
        std::memcpy(&id, acl + at + 4, 4);
        if (tag == 0x02 && id == kAclUser)
            return true;
    }
    return false;
}

gid_t GroupOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_gid : gid_t(-1);
}

} // namespace

// In a set-group-ID folder every file gets the folder's group, and under
// a default ACL the ACL, as a file made there by hand does: small files
// (written ahead by the decoding threads), a large one (written as it is
// decoded) and those in a new folder below.
TEST(UnzOutputLimits, FilesTakeWhatTheirFolderGives)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder another group needs root";
    TempDir t;
    const std::string out = t / "out";
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    const std::string shared = out + "/shared", acl = out + "/acl";
    ASSERT_EQ(mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(chown(shared.c_str(), uid_t(-1), kSharedGroup), 0);
    ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
    ASSERT_EQ(mkdir(acl.c_str(), 0775), 0);
    const std::string defaultAcl = DefaultAcl();
    const bool acls = setxattr(acl.c_str(), "system.posix_acl_default", defaultAcl.data(), defaultAcl.size(), 0) == 0;

    std::string large(80u << 20, 'L'); // beyond what is decoded ahead
    testzip::Entry big = File("shared/large.bin", large);
    big.method = 8;
    big.rawCompressed = testzip::Deflate(large, 1);
    std::vector<testzip::Entry> entries{File("top.txt", "top"), std::move(big)};
    for (const char* folder : {"shared/", "shared/new/", "acl/", "acl/new/"})
        for (int i = 0; i < 20; ++i)
            entries.push_back(File(folder + std::to_string(i) + ".txt", "small " + std::to_string(i)));
    const std::string archive = Zip(t, std::move(entries));
    large.clear();
    ASSERT_EQ(Extract(archive, out).count, 2 + 4 * 20);

    EXPECT_NE(GroupOf(out + "/top.txt"), kSharedGroup);
    EXPECT_EQ(GroupOf(shared + "/large.bin"), kSharedGroup);
    EXPECT_EQ(GroupOf(shared + "/new"), kSharedGroup);
    for (int i = 0; i < 20; ++i) {
        const std::string name = "/" + std::to_string(i) + ".txt";
        EXPECT_EQ(GroupOf(shared + name), kSharedGroup) << name;
        EXPECT_EQ(GroupOf(shared + "/new" + name), kSharedGroup) << name;
        if (acls) {
            EXPECT_TRUE(AclNamesTheUser(acl + name)) << name;
            EXPECT_TRUE(AclNamesTheUser(acl + "/new" + name)) << name;
        }
    }
    EXPECT_EQ(testzip::ReadFile(shared + "/new/7.txt"), "small 7");
    if (!acls)
        GTEST_SKIP() << "this file system keeps no ACLs: only groups were checked";
}
