// The unzip library on Windows: names through the wide-character API, the
// names Windows would turn into something else, long paths, links and
// junctions and replacing files.
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using unztest::Extract;
using unztest::Result;

std::wstring Wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &w[0], n);
    return w;
}

std::string CodePage(UINT page, const std::wstring& w)
{
    const int n = WideCharToMultiByte(page, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(page, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring Long(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(child);
            else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child.c_str()); // a link: never into it
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

// A fresh folder (plain ASCII path) with a destination and a place outside it.
struct Folder {
    std::wstring root;
    Folder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"unzwin" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(GetTickCount64());
        CreateDirectoryW(root.c_str(), nullptr);
        CreateDirectoryW((root + L"\\outside").c_str(), nullptr);
    }
    ~Folder() { RemoveTree(Long(root)); }
    std::string Ansi(const std::wstring& below) const { return CodePage(CP_ACP, root + L"\\" + below); }
    std::wstring operator/(const std::wstring& below) const { return root + L"\\" + below; }
    // A name from the archive, below the destination.
    std::wstring Out(const std::string& name) const
    {
        std::wstring path = root + L"\\dest\\" + Wide(name);
        for (wchar_t& c : path)
            c = c == L'/' ? L'\\' : c;
        return path;
    }

    Result Run(const std::vector<testzip::Entry>& entries, const unztest::Script& script = {}) const
    {
        testzip::Archive a;
        a.entries = entries;
        testzip::WriteFile(Ansi(L"a.zip"), testzip::Build(a));
        return Extract(Ansi(L"a.zip"), Ansi(L"dest"), script);
    }
};

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Contents(const std::wstring& path)
{
    const HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string data(1 << 16, '\0');
    DWORD n = 0;
    ReadFile(h, &data[0], DWORD(data.size()), &n, nullptr);
    CloseHandle(h);
    data.resize(n);
    return data;
}

size_t CountSkips(const Result& r, uint32_t reason)
{
    size_t n = 0;
    for (const auto& rep : r.reports)
        n += rep.action == UNZ_ACTION_SKIPPED && rep.value == reason;
    return n;
}

std::vector<std::wstring> Names(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
            names.push_back(found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

TEST(WindowsOutput, NamesComeOutInUnicodeWhateverTheCodePages)
{
    Folder f;
    // Thai under the UTF-8 flag; a name from a DOS host in the OEM code page.
    const std::string thai = "\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2/\xe0\xb8\x82\xe0\xb9\x89\xe0\xb8\xad.txt";
    testzip::Entry utf8 = testzip::File(thai, "thai");
    utf8.flags = 1u << 11;
    const std::wstring accented = L"caf\u00e9.txt";
    testzip::Entry oem = testzip::File(CodePage(CP_OEMCP, accented), "oem");
    oem.host = 0;
    const Result r = f.Run({utf8, oem});
    EXPECT_EQ(r.count, 2) << r.Messages();
    EXPECT_EQ(Contents(f.Out(thai)), "thai");
    EXPECT_EQ(Contents(f / (L"dest\\" + accented)), "oem");
    // The caller hears the names in its own code page.
    bool heard = false;
    for (const auto& rep : r.reports)
        heard |= rep.action == UNZ_ACTION_BEGIN_FILE && rep.text == CodePage(CP_ACP, Wide(thai));
    EXPECT_TRUE(heard);
}

TEST(WindowsOutput, NamesWindowsWouldAlterAreRefused)
{
    const char* const names[] = {"a.txt:hidden", "CON",
                                 "nul.txt",      "con .log",
                                 "Lpt9.dat",     "COM1",
                                 "trailing.",    "space ",
                                 "ok/aux/x",     "what?.txt",
                                 "pipe|.txt",    "CONIN$",
                                 "conout$.txt",  "COM\xC2\xB9.txt",
                                 "LPT\xC2\xB2",  "sub/com\xC2\xB3.log"};
    for (const char* name : names) {
        Folder f;
        const Result r = f.Run({testzip::File(name, "x")});
        EXPECT_EQ(r.count, 0) << name;
        EXPECT_EQ(CountSkips(r, UNZ_SKIP_UNSAFE_NAME), 1u) << name << "\n" << r.Messages();
        EXPECT_TRUE(Names(f / L"dest").empty()) << name;
    }
    // Names that only look alike are fine.
    Folder f;
    const Result r =
        f.Run({testzip::File("console.txt", "1"), testzip::File("com10", "2"), testzip::File("nul_/x.txt", "3"),
               testzip::File("CONIN", "4"), testzip::File("COM\xE2\x81\xB4", "5")});
    EXPECT_EQ(r.count, 5) << r.Messages();
}

// The archive, lying in the destination under an entry's name, is never
// replaced: the caller deletes it by that name once the batch is done.
TEST(WindowsOutput, TheArchiveBeingReadIsNeverReplaced)
{
    Folder f;
    CreateDirectoryW((f / L"dest").c_str(), nullptr);
    testzip::Archive a;
    a.entries = {testzip::File("pack.zip", "an entry named as the archive"), testzip::File("other.txt", "other")};
    const std::string bytes = testzip::Build(a);
    testzip::WriteFile(f.Ansi(L"dest\\pack.zip"), bytes);
    const Result r = Extract(f.Ansi(L"dest\\pack.zip"), f.Ansi(L"dest"));
    EXPECT_EQ(Contents(f / L"dest\\pack.zip"), bytes);
    EXPECT_EQ(Contents(f / L"dest\\other.txt"), "other");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.Count(UNZ_ACTION_OVERWRITE), 0u) << "offered to replace the archive";
    EXPECT_EQ(CountSkips(r, UNZ_SKIP_WRITE_ERROR), 1u) << r.Messages();
    EXPECT_NE(r.Messages().find("\"pack.zip\""), std::string::npos) << r.Messages();
}

// A name that appears while its file is written is asked about like any
// existing file, and replaced only when the answer says so.
TEST(WindowsOutput, ANameThatAppearsWhileItsFileIsWrittenIsNeverReplacedUnasked)
{
    for (int answer : {0, 1}) {
        Folder f;
        unztest::Script s;
        s.overwrite = answer;
        s.onReport = [&](const unztest::Report& rep) {
            if (rep.action == UNZ_ACTION_PROGRESS) // the file is being written
                testzip::WriteFile(f.Ansi(L"dest\\sub\\a.txt"), "another program's");
        };
        const Result r = f.Run({testzip::File("sub/a.txt", "from the archive")}, s);
        EXPECT_EQ(r.Count(UNZ_ACTION_OVERWRITE), 1u) << r.Messages();
        EXPECT_EQ(Contents(f / L"dest\\sub\\a.txt"), answer ? "from the archive" : "another program's");
        EXPECT_EQ(r.count, answer);
        EXPECT_EQ(Names(f / L"dest\\sub").size(), 1u); // no temporary file left
    }
}

TEST(WindowsOutput, PathsLongerThanMaxPathWork)
{
    Folder f;
    std::string name;
    for (int i = 0; i < 8; ++i)
        name += std::string(40, char('a' + i)) + "/";
    name += "deep.txt";
    const Result r = f.Run({testzip::File(name, "deep")});
    EXPECT_EQ(r.count, 1) << r.Messages();
    EXPECT_GT(f.Out(name).size(), size_t(MAX_PATH));
    EXPECT_EQ(Contents(f.Out(name)), "deep");
}

TEST(WindowsOutput, ReplacesAnOlderFileAndKeepsItWhenTheNewOneIsDamaged)
{
    Folder f;
    CreateDirectoryW((f / L"dest").c_str(), nullptr);
    testzip::WriteFile(f.Ansi(L"dest\\kept.txt"), "old kept");
    testzip::WriteFile(f.Ansi(L"dest\\new.txt"), "old new");
    testzip::Entry damaged = testzip::File("kept.txt", "replacement");
    damaged.claimCrc = 1;
    testzip::Entry good = testzip::File("new.txt", "replacement");
    good.dosDate = 0x5A21; // 2025-01-01 12:00
    const Result r = f.Run({damaged, good});
    EXPECT_EQ(r.count, 1) << r.Messages();
    EXPECT_EQ(Contents(f / L"dest\\kept.txt"), "old kept");
    EXPECT_EQ(Contents(f / L"dest\\new.txt"), "replacement");
    EXPECT_EQ(Names(f / L"dest").size(), 2u); // no temporary file left
    // The time comes from the archive.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((f / L"dest\\new.txt").c_str(), GetFileExInfoStandard, &data));
    FILETIME local;
    SYSTEMTIME t;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &t);
    EXPECT_EQ(t.wYear, 2025);
    EXPECT_EQ(t.wHour, 12);
}

TEST(WindowsOutput, LinkEntriesAreSkippedByName)
{
    Folder f;
    testzip::Entry link = testzip::File("shortcut", "target.txt");
    link.externalAttributes = 0120777u << 16;
    const Result r = f.Run({link, testzip::File("target.txt", "t")});
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(CountSkips(r, UNZ_SKIP_UNSUPPORTED), 1u);
    EXPECT_NE(r.Messages().find("\"shortcut\""), std::string::npos) << r.Messages();
    EXPECT_FALSE(Exists(f / L"dest\\shortcut"));
}

bool IsLink(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A folder link inside the destination, to a folder outside it: made here
// where the system allows it, else taken from UNZ_TEST_LINKED_FOLDER (a
// folder holding dest\way, a link to outside, made by the system under the
// emulator), else the test is skipped.
TEST(WindowsOutput, NeverWritesThroughALinkOrJunctionInsideTheDestination)
{
    Folder made;
    CreateDirectoryW((made / L"dest").c_str(), nullptr);
    std::wstring root = made.root;
    if (!CreateSymbolicLinkW((made / L"dest\\way").c_str(), (made / L"outside").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* without the privilege, where allowed */) ||
        !IsLink(made / L"dest\\way")) {
        const char* given = std::getenv("UNZ_TEST_LINKED_FOLDER");
        if (!given || !IsLink(Wide(given) + L"\\dest\\way"))
            GTEST_SKIP() << "no folder link can be made here";
        root = Wide(given);
    }
    testzip::Archive a;
    a.entries = {testzip::File("way/escaped.txt", "x"), testzip::File("way", "not a folder either")};
    testzip::WriteFile(made.Ansi(L"a.zip"), testzip::Build(a));
    const Result r = Extract(made.Ansi(L"a.zip"), CodePage(CP_ACP, root + L"\\dest"));
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(CountSkips(r, UNZ_SKIP_UNSAFE_NAME), 1u) << r.Messages();
    EXPECT_TRUE(Names(root + L"\\outside").empty());
    EXPECT_TRUE(IsLink(root + L"\\dest\\way")); // the link itself is no file to replace
}

// A temporary name of the library's own making: the one it writes to when
// stopped at its first progress report (and removes when stopped).
std::wstring TemporaryName(const Folder& f)
{
    unztest::Script stop;
    stop.cancelAction = UNZ_ACTION_PROGRESS;
    std::wstring temp;
    stop.onReport = [&](const unztest::Report& rep) {
        if (rep.action == UNZ_ACTION_PROGRESS)
            for (const std::wstring& n : Names(f / L"dest"))
                if (n.compare(0, 5, L".unz-") == 0)
                    temp = n;
    };
    f.Run({testzip::File("big.bin", std::string(600 * 1024, 'b'))}, stop);
    return temp;
}

TEST(WindowsOutput, StaleTemporaryFilesGoButNotOnesInUse)
{
    Folder f;
    const std::wstring stale = TemporaryName(f), inUse = TemporaryName(f);
    ASSERT_FALSE(stale.empty() || inUse.empty()) << "no temporary file seen while writing";
    EXPECT_EQ(Names(f / L"dest").size(), 0u); // dropped when stopped
    // One left behind by a killed run, one still written by a running one.
    testzip::WriteFile(f.Ansi(L"dest\\" + stale), "left behind");
    const HANDLE writer =
        CreateFileW((f / (L"dest\\" + inUse)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const Result r = f.Run({testzip::File("y.txt", "y")});
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(Exists(f / (L"dest\\" + stale)));
    EXPECT_TRUE(Exists(f / (L"dest\\" + inUse)));
    CloseHandle(writer);
}

} // namespace
