/*
 * Exercises the Windows calls that depend on the system around the process: loading libraries,
 * asking about volumes, converting OEM text by locale and starting programs. The tests set up
 * temporary folders, environment variables or hooks, make the call, then check its result or the
 * files a started script leaves behind. The current folder, the environment, the error mode and
 * the volume hooks belong to the whole process, so a test that changes one puts it back.
 */
#include "support/temp_dir.h"
#include "winapi.h"
#include "winapi_hooks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Makes LANG the only one of the three locale variables in force while the guard lives. LC_ALL and
// LC_CTYPE outrank LANG, so with either left set the chosen language would have no effect. The
// environment is shared by the whole process, so guards must not overlap across threads.
struct LocaleGuard {
    explicit LocaleGuard(const char* lang)
    {
        for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* old = std::getenv(v);
            // The value is copied because the pointer from getenv need not survive the unsetenv
            // that follows; the flag keeps an unset variable apart from an empty one.
            saved.push_back({v, old ? old : "", old != nullptr});
            unsetenv(v);
        }
        setenv("LANG", lang, 1);
    }
    ~LocaleGuard()
    {
        for (auto& s : saved)
            s.had ? (void)setenv(s.name.c_str(), s.value.c_str(), 1) : (void)unsetenv(s.name.c_str());
    }
    struct Saved {
        std::string name, value;
        bool had;
    };
    std::vector<Saved> saved;
};

} // namespace

TEST(Libraries, DllNamesMapToSharedObjectsBesideTheProgram)
{
    // TestLib.so is built beside this test program.
    HMODULE m = LoadLibraryA("TestLib.dll");
    ASSERT_NE(m, nullptr);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(m, "TestLibAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetProcAddress(m, "Missing"), nullptr);
    // Names ignore case as on Windows; loads are counted.
    HMODULE again = LoadLibraryA("TESTLIB.DLL");
    EXPECT_EQ(again, m);
    // Two loads need two frees; the equal handles show that the second load found the same library
    // under its other spelling.
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
}

// A library of a system library's name in the current folder never stands
// in for the system's: the current folder is searched last.
TEST(Libraries, TheCurrentFolderComesAfterTheSystem)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string dir = std::string(exe, size_t(n)).substr(0, std::string(exe, size_t(n)).rfind('/'));
    const testutil::TempDir temp;
    // TestLib.so, a library without zlib's calls, planted as zlib.
    std::ifstream planted(dir + "/TestLib.so", std::ios::binary);
    // The temporary stream is closed at the end of this statement, so the planted file is complete
    // before the load below.
    std::ofstream(temp.path + "/libz.so.1", std::ios::binary) << planted.rdbuf();
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(temp.path.c_str()), 0);
    HMODULE m = LoadLibraryA("libz.so.1");
    // Goes back before the handle is checked, since a failed ASSERT there would otherwise leave
    // the process in the temporary folder for later tests.
    ASSERT_EQ(chdir(old), 0);
    ASSERT_NE(m, nullptr);
    // One export present and the other absent tells the real zlib from the planted copy of
    // TestLib.
    EXPECT_NE(GetProcAddress(m, "zlibVersion"), nullptr);
    EXPECT_EQ(GetProcAddress(m, "TestLibAnswer"), nullptr);
    FreeLibrary(m);
}

TEST(Libraries, FolderPartsWithEitherSeparator)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string dir(exe, size_t(n));
    dir = dir.substr(0, dir.rfind('/'));
    for (const std::string& name : {dir + "/TestLib.dll", dir + "\\TestLib.dll"}) {
        HMODULE m = LoadLibraryA(name.c_str());
        EXPECT_NE(m, nullptr) << name;
        if (m)
            FreeLibrary(m);
    }
    EXPECT_EQ(LoadLibraryA("/nonexistent/TestLib.dll"), nullptr);
}

TEST(Libraries, ErrorModeReturnsThePrevious)
{
    // The two flags are 1 and 2, so the second call must hand back 3; that same call restores the
    // first mode.
    const UINT first = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    EXPECT_EQ(SetErrorMode(first), UINT(3));
}

TEST(Volumes, LocalFileSystemIsAFixedDiskThatAnswers)
{
    EXPECT_EQ(GetDriveTypeA(""), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA("/"), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA("C:\\"), UINT(DRIVE_NO_ROOT_DIR));
    char label[256] = "junk";
    EXPECT_TRUE(GetVolumeInformationA("", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(label, "");
    EXPECT_FALSE(GetVolumeInformationA("A:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
}

TEST(Volumes, HooksReplaceTheQueries)
{
    struct Fake {
        const char* label;
    } fake{"PKBACK# 003"};
    // The lambdas capture nothing, as plain function pointers require, and reach the label through
    // the context pointer. The hooks therefore have to be taken out while the fake still exists.
    WIN32_VOLUME_HOOKS hooks{[](void*, LPCSTR) -> UINT { return DRIVE_REMOVABLE; },
                             [](void* ctx, LPCSTR, LPSTR out, DWORD size) -> BOOL {
                                 std::strncpy(out, static_cast<Fake*>(ctx)->label, size);
                                 return TRUE;
                             },
                             &fake};
    Win32SetVolumeHooks(&hooks);
    char label[256];
    EXPECT_EQ(GetDriveTypeA(""), UINT(DRIVE_REMOVABLE));
    EXPECT_TRUE(GetVolumeInformationA("", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_STREQ(label, "PKBACK# 003");
    Win32SetVolumeHooks(nullptr);
    EXPECT_EQ(GetDriveTypeA(""), UINT(DRIVE_FIXED));
}

// Each case is converted twice, into a separate buffer and in place. Converted text can grow:
// three Thai bytes in code page 874 become nine in UTF-8, so converting in place must not
// overwrite input still to be read. The split literals keep the first letters of "ber" out of the
// hex escape before them.
TEST(CodePages, OemFollowsTheLocale)
{
    struct Case {
        const char* lang;
        UINT cp;
        const char* in;
        const char* out;
    } cases[] = {
        {"th_TH.UTF-8", 874, "\xA1\xD2\xC3", "\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3"}, // การ
        {"ru_RU.UTF-8", 866, "\x8F\xE0\xA8", "\xD0\x9F\xD1\x80\xD0\xB8"},             // При
        {"en_US.UTF-8", 437,
         "\x81"
         "ber \x9C",
         "\xC3\xBC"
         "ber \xC2\xA3"}, // über £
        {"C", 437, "plain/ascii", "plain/ascii"},
    };
    for (auto& c : cases) {
        LocaleGuard g(c.lang);
        EXPECT_EQ(GetOEMCP(), c.cp) << c.lang;
        char out[64];
        ASSERT_TRUE(OemToCharA(c.in, out));
        EXPECT_STREQ(out, c.out) << c.lang;
        // In place, with room for the longer text.
        char inplace[64];
        std::strcpy(inplace, c.in);
        ASSERT_TRUE(OemToCharA(inplace, inplace));
        EXPECT_STREQ(inplace, c.out);
    }
}

// The program's name holds a space and is given without its folder, so it has to be found in that
// folder and passed on unsplit. The script records its working folder and first argument, which
// shows that both reached it.
TEST(Shell, OpenStartsAnExecutableInTheGivenFolderDetached)
{
    const testutil::TempDir temp;
    const std::string& dir = temp.path;
    const std::string script = dir + "/run me.sh";
    std::ofstream(script) << "#!/bin/sh\npwd > marker.txt\necho \"$1\" >> marker.txt\n";
    chmod(script.c_str(), 0755);
    HINSTANCE r = ShellExecuteA(nullptr, "open", "run me.sh", "argument", dir.c_str(), SW_SHOW);
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    std::string line1, line2;
    // The call does not wait for the script, so the marker is polled for about 4 seconds (200
    // times 20 ms). The second line is written last, so its presence means the first is there too.
    for (int i = 0; i < 200 && line2.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(dir + "/marker.txt");
        std::getline(in, line1);
        std::getline(in, line2);
    }
    EXPECT_EQ(line1, dir);
    EXPECT_EQ(line2, "argument");
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "missing.exe", "", dir.c_str(), 5)),
              SE_ERR_FNF);
}

// A folder given relative to the current one: the program is found there
// once, not looked up again from inside it.
TEST(Shell, OpenTakesARelativeFolderFromTheCurrentOne)
{
    const testutil::TempDir temp;
    const std::string dir = temp.path + "/app";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::ofstream(dir + "/run.sh") << "#!/bin/sh\npwd > marker.txt\n";
    chmod((dir + "/run.sh").c_str(), 0755);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(temp.path.c_str()), 0);
    // If the folder were applied twice, the lookup would go to app/app/run.sh and fail.
    const HINSTANCE r = ShellExecuteA(nullptr, "open", "run.sh", "", "app", SW_SHOW);
    ASSERT_EQ(chdir(old), 0);
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    std::string line;
    for (int i = 0; i < 200 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(dir + "/marker.txt");
        std::getline(in, line);
    }
    EXPECT_EQ(line, dir);
}

// The opener's exit status is the verdict, waited for up to a bound: one
// still running then has become the application and counts as started.
TEST(Shell, OpeningADocumentReportsWhatTheOpenerDid)
{
    const testutil::TempDir temp;
    const std::string& dir = temp.path;
    std::ofstream(dir + "/doc.txt") << "text";
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    const struct {
        const char* what;
        const char* opener; // the xdg-open found first; null: none at all
        intptr_t result;    // 0: success (above 32)
    } cases[] = {
        {"the opener fails at once", "#!/bin/sh\nexit 3\n", SE_ERR_NOASSOC},
        {"the opener is killed", "#!/bin/sh\nkill -9 $$\n", SE_ERR_NOASSOC},
        {"the opener succeeds", "#!/bin/sh\necho \"$1\" > \"${0%/*}/opened\"\n", 0},
        {"the opener fails after three seconds", "#!/bin/sh\n/bin/sleep 3\nexit 4\n", SE_ERR_NOASSOC},
        // Waited for 15 seconds, then taken as the application it became
        // (its output let go, so that no one waits for the rest).
        {"the opener is still running at the bound", "#!/bin/sh\nexec >/dev/null 2>&1\n/bin/sleep 20\nexit 3\n", 0},
        {"there is no opener", nullptr, SE_ERR_NOASSOC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the opener of the case before, so that the last case really finds none.
        unlink((bin + "/xdg-open").c_str());
        if (c.opener) {
            std::ofstream(bin + "/xdg-open") << c.opener;
            chmod((bin + "/xdg-open").c_str(), 0755);
        }
        // With this folder as the whole search path no opener of the system can be found, which is
        // why the scripts call sleep by its full path.
        setenv("PATH", bin.c_str(), 1);
        const intptr_t r = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "doc.txt", "", dir.c_str(), 5));
        setenv("PATH", saved.c_str(), 1);
        if (c.result)
            EXPECT_EQ(r, c.result);
        else
            EXPECT_GT(r, 32);
    }
    // Only the succeeding opener writes this file, beside itself, so it holds the argument that
    // ShellExecuteA passed: the document's full path, not the bare name given.
    std::ifstream opened(bin + "/opened");
    std::string line;
    std::getline(opened, line);
    EXPECT_EQ(line, dir + "/doc.txt");
}
