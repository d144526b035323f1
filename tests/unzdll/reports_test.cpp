// The unzip library's reports and questions, as the component sees them.
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "entry_names.h"
#include "zip_crypto.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

using testutil::Listing;
using testutil::TempDir;
using namespace unztest;

namespace {

testzip::Entry Deflated(const std::string& name, const std::string& data)
{
    testzip::Entry e;
    e.name = name;
    e.data = data;
    e.method = 8;
    return e;
}

std::string Big(size_t n)
{
    std::string s;
    s.reserve(n);
    uint32_t x = 12345;
    while (s.size() < n) {
        x = x * 1103515245 + 12345;
        s += char('a' + (x >> 16) % 7); // compressible, not trivially
    }
    return s;
}

} // namespace

TEST(UnzReports, ExactSequenceForASmallArchive)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("a.txt", "alpha"), Deflated("dir/b.txt", std::string(70000, 'b'))};
    testzip::WriteFile(t / "s.zip", testzip::Build(a));
    const Result r = Extract(t / "s.zip", t / "out");
    EXPECT_EQ(r.count, 2);
    std::vector<std::pair<uint32_t, uint32_t>> seq;
    for (const Report& rep : r.reports)
        seq.emplace_back(rep.action, rep.value);
    const std::vector<std::pair<uint32_t, uint32_t>> expect = {{5, 2},     {6, 70005}, {1, 5}, {2, 5},
                                                               {1, 70000}, {2, 70000}, {3, 0}};
    EXPECT_EQ(seq, expect);
    EXPECT_EQ(r.reports[2].text, "a.txt");
    EXPECT_EQ(r.reports[4].text, "dir/b.txt");
    EXPECT_EQ(testzip::ReadFile(t / "out/dir/b.txt"), std::string(70000, 'b'));
}

TEST(UnzReports, ProgressComesInStepsBetween32KiBAnd1MiB)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("big.txt", Big(5 << 20))};
    a.entries[0].method = 0; // stored: the streaming path
    a.entries.push_back(Deflated("big2.txt", Big(3 << 20)));
    testzip::WriteFile(t / "b.zip", testzip::Build(a));
    const Result r = Extract(t / "b.zip", t / "out");
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.Sum(UNZ_ACTION_PROGRESS), uint64_t(8 << 20));
    size_t reports = 0;
    for (size_t i = 0; i < r.reports.size(); ++i) {
        const Report& rep = r.reports[i];
        if (rep.action != UNZ_ACTION_PROGRESS)
            continue;
        ++reports;
        EXPECT_LE(rep.value, 1u << 20);
        const bool lastOfFile = i + 1 == r.reports.size() || r.reports[i + 1].action != UNZ_ACTION_PROGRESS;
        if (!lastOfFile) {
            EXPECT_GE(rep.value, 32u << 10);
        }
    }
    EXPECT_GE(reports, 8u);
}

TEST(UnzReports, CancelAtEachKindOfReportLeavesNoPartialFile)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("first.txt", "first"), Deflated("big.bin", Big(3 << 20))};
    a.entries[1].method = 0;
    a.entries.push_back(Deflated("bad.txt", "damaged"));
    a.entries.back().claimCrc = 1;
    testzip::WriteFile(t / "c.zip", testzip::Build(a));
    for (uint32_t action : {5u, 6u, 1u, 2u, 9u}) {
        const std::string out = t / ("out" + std::to_string(action));
        Script s;
        s.cancelAction = action;
        const Result r = Extract(t / "c.zip", out, s);
        // Nothing after the cancelling report.
        ASSERT_FALSE(r.reports.empty());
        EXPECT_EQ(r.reports.back().action, action);
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
        for (const std::string& name : Listing(out)) {
            EXPECT_NE(name.rfind(".unz-", 0), 0u) << "temporary file left: " << name;
            EXPECT_NE(name, "bad.txt");
            // Cut before its end, the big file is not there; done before the
            // damaged one, it is whole.
            if (name == "big.bin") {
                EXPECT_EQ(testzip::ReadFile(out + "/big.bin"), a.entries[1].data) << "cut at " << action;
            } else {
                EXPECT_EQ(name, "first.txt");
            }
        }
        if (action != 9) {
            EXPECT_EQ(testzip::ReadFile(out + "/big.bin"), "") << "cut at " << action;
        }
    }
    // Cancel in the middle of the big file's progress.
    Script s;
    int progress = 0;
    s.onReport = [&](const Report& rep) { progress += rep.action == UNZ_ACTION_PROGRESS; };
    s.cancelAt = 6; // 5, 6, begin, 2, begin, 2, 2 <- here
    const Result r = Extract(t / "c.zip", t / "mid", s);
    EXPECT_EQ(r.reports.back().action, uint32_t(UNZ_ACTION_PROGRESS));
    EXPECT_EQ(progress, 3); // the first file's one, then two of the big file's
    EXPECT_EQ(Listing(t / "mid"), std::vector<std::string>{"first.txt"});
}

// A large entry alone is decoded on a thread of its own while the calling
// thread writes it and reports: it comes out whole, a cancel in the middle
// stops the decoder and leaves nothing, and damage is still found.
TEST(UnzReports, ALargeEntryAloneIsWrittenAsItDecodes)
{
    TempDir t;
    const std::string data = Big(5 << 20);
    for (uint16_t method : {0, 8}) {
        SCOPED_TRACE(method);
        const std::string tag = std::to_string(method);
        testzip::Archive a;
        a.entries = {Deflated("big.bin", data)};
        a.entries[0].method = method;
        const std::string zip = t / (tag + ".zip");
        testzip::WriteFile(zip, testzip::Build(a));

        const Result whole = Extract(zip, t / ("whole" + tag));
        EXPECT_EQ(testzip::ReadFile(t / ("whole" + tag) + "/big.bin"), data);
        EXPECT_EQ(whole.Count(UNZ_ACTION_CRC_ERROR), 0u);
        EXPECT_EQ(whole.Sum(UNZ_ACTION_PROGRESS), data.size());
        ASSERT_GE(whole.Count(UNZ_ACTION_PROGRESS), 5u);

        // Cancelled at the third of the entry's progress reports.
        Script cancel;
        size_t progress = 0;
        for (size_t i = 0; i < whole.reports.size() && cancel.cancelAt < 0; ++i)
            if (whole.reports[i].action == UNZ_ACTION_PROGRESS && ++progress == 3)
                cancel.cancelAt = int(i);
        const Result cut = Extract(zip, t / ("cut" + tag), cancel);
        EXPECT_EQ(cut.reports.back().action, uint32_t(UNZ_ACTION_PROGRESS));
        EXPECT_EQ(cut.Count(UNZ_ACTION_END_BATCH), 0u);
        EXPECT_TRUE(Listing(t / ("cut" + tag)).empty());

        a.entries[0].claimCrc = 1;
        testzip::WriteFile(zip, testzip::Build(a));
        const Result damaged = Extract(zip, t / ("damaged" + tag));
        EXPECT_EQ(damaged.Count(UNZ_ACTION_CRC_ERROR), 1u);
        EXPECT_TRUE(Listing(t / ("damaged" + tag)).empty());
    }
}

// Large entries are decoded slowest first, ahead of their turn, and more
// of them than the memory ahead holds at once: each still comes out whole
// and is reported in archive order, and a cancel leaves only the entries
// before it, none of those decoded ahead.
TEST(UnzReports, LargeEntriesDecodedOutOfTurnComeOutInTurn)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("first.txt", Big(4 << 20))};
    const size_t mebibytes[] = {3, 5, 9, 2, 15, 6, 12, 4, 14, 7, 13, 8, 11, 10, 16};
    uint64_t x = 88172645463325252u;
    for (size_t mib : mebibytes) {
        testzip::Entry e;
        e.name = "part" + std::to_string(a.entries.size()) + ".bin";
        e.data.resize(mib << 20);
        for (size_t at = 0; at < e.data.size(); at += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(&e.data[at], &x, 8);
        }
        a.entries.push_back(std::move(e));
    }
    testzip::WriteFile(t / "l.zip", testzip::Build(a));

    const Result whole = Extract(t / "l.zip", t / "whole");
    std::vector<std::string> begun;
    for (const Report& rep : whole.reports)
        if (rep.action == UNZ_ACTION_BEGIN_FILE)
            begun.push_back(rep.text);
    std::vector<std::string> names;
    for (const testzip::Entry& e : a.entries) {
        names.push_back(e.name);
        EXPECT_TRUE(testzip::ReadFile(t / "whole/" + e.name) == e.data) << e.name;
    }
    EXPECT_EQ(begun, names);
    EXPECT_EQ(whole.Count(UNZ_ACTION_END_BATCH), 1u);

    Script cancel;
    for (size_t i = 0; i < whole.reports.size() && cancel.cancelAt < 0; ++i)
        if (whole.reports[i].action == UNZ_ACTION_BEGIN_FILE && whole.reports[i].text == names[6])
            cancel.cancelAt = int(i);
    const Result cut = Extract(t / "l.zip", t / "cut", cancel);
    EXPECT_EQ(cut.Count(UNZ_ACTION_END_BATCH), 0u);
    EXPECT_EQ(Listing(t / "cut"), std::vector<std::string>(names.begin(), names.begin() + 6));
}

TEST(UnzReports, CancelAtQuestionsMessagesAndSkips)
{
    TempDir t;
    // An unsafe name (message 4, skip 11), a file that exists (10), an
    // encrypted one (8), each before a big file that must not appear.
    ASSERT_TRUE(
        testutil::Sh("cd '" + t.path +
                     "' && mkdir src && cd src && printf one > exists.txt && "
                     "printf two > locked.txt && head -c 2000000 /dev/urandom > z-big.bin && "
                     "zip -q ../q.zip exists.txt && zip -q -P pw ../q.zip locked.txt && zip -q ../q.zip z-big.bin"));
    testzip::Archive bad;
    testzip::Entry evil;
    evil.name = "../evil.txt";
    evil.data = "x";
    bad.entries = {evil, Deflated("z-big.bin", Big(2 << 20))};
    testzip::WriteFile(t / "bad.zip", testzip::Build(bad));
    struct Case {
        const char* archive;
        uint32_t action;
    } cases[] = {{"q.zip", UNZ_ACTION_OVERWRITE},
                 {"q.zip", UNZ_ACTION_PASSWORD},
                 {"bad.zip", UNZ_ACTION_MESSAGE},
                 {"bad.zip", UNZ_ACTION_SKIPPED}};
    for (const Case& c : cases) {
        const std::string out = t / ("out" + std::to_string(c.action));
        ASSERT_TRUE(testutil::Sh("mkdir -p '" + out + "' && printf old > '" + out + "/exists.txt'"));
        Script s;
        s.cancelAction = c.action;
        s.passwords = {"pw"};
        const Result r = Extract(t / c.archive, out, s);
        ASSERT_FALSE(r.reports.empty());
        EXPECT_EQ(r.reports.back().action, c.action);
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 0u);
        EXPECT_EQ(Listing(out), std::vector<std::string>{"exists.txt"}) << c.action;
        // Cancelled at its own question, the existing file stays as it was;
        // at the password, it had been replaced already.
        EXPECT_EQ(testzip::ReadFile(out + "/exists.txt"), c.action == UNZ_ACTION_PASSWORD ? "one" : "old");
    }
}

TEST(UnzReports, OverwriteQuestionCarriesTheOlderBit)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("f.txt", "new content")}; // dated 2025-01-01 12:00
    testzip::WriteFile(t / "o.zip", testzip::Build(a));
    ASSERT_TRUE(testutil::Sh("mkdir -p '" + t.path + "/out'"));
    struct Case {
        time_t existing;
        uint32_t flag;
    } cases[] = {{946684800 /* 2000 */, 1}, {4102444800 /* 2100 */, 0}};
    for (const Case& c : cases) {
        testzip::WriteFile(t / "out/f.txt", "old");
        utimbuf times{c.existing, c.existing};
        utime((t / "out/f.txt").c_str(), &times);
        Script keep;
        keep.overwrite = 0;
        const Result r = Extract(t / "o.zip", t / "out", keep);
        ASSERT_EQ(r.Count(UNZ_ACTION_OVERWRITE), 1u);
        for (const Report& rep : r.reports)
            if (rep.action == UNZ_ACTION_OVERWRITE) {
                EXPECT_EQ(rep.flag & 1, c.flag);
                EXPECT_EQ(rep.text, "f.txt");
            }
        EXPECT_EQ(testzip::ReadFile(t / "out/f.txt"), "old");
        EXPECT_EQ(r.count, 0);
    }
    const Result r = Extract(t / "o.zip", t / "out"); // answered 1
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(testzip::ReadFile(t / "out/f.txt"), "new content");
}

TEST(UnzReports, PasswordQuestionCountsDown)
{
    TempDir t;
    // A wrong password passes the encryption header's check once in 256
    // (the CRC catches it later): the archive is made again until both
    // wrong ones fail there, as the questions counted here need.
    const std::vector<std::string> wrong = {"wrong", "also wrong"};
    for (bool passes = true; passes;) {
        ASSERT_TRUE(testutil::Sh("cd '" + t.path +
                                 "' && rm -f e.zip && printf 'top secret' > s.txt && "
                                 "zip -q -P right e.zip s.txt"));
        const std::string zip = testzip::ReadFile(t / "e.zip");
        const auto* local = reinterpret_cast<const uint8_t*>(zip.data());
        const size_t header = 30 + size_t(local[26] | local[27] << 8) + size_t(local[28] | local[29] << 8);
        const bool descriptor = local[6] & 8;
        const uint8_t check = descriptor ? local[11] : local[17];           // DOS time's or CRC's high byte
        ASSERT_TRUE(unz::ZipCrypto("right").Header(local + header, check)); // read where it lies
        passes = std::any_of(wrong.begin(), wrong.end(), [&](const std::string& password) {
            return unz::ZipCrypto(password).Header(local + header, check);
        });
    }
    Script s;
    s.passwords = {wrong[0], wrong[1], "right"};
    Result r = Extract(t / "e.zip", t / "out", s);
    std::vector<uint32_t> counts;
    for (const Report& rep : r.reports)
        if (rep.action == UNZ_ACTION_PASSWORD)
            counts.push_back(rep.value);
    EXPECT_EQ(counts, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(testzip::ReadFile(t / "out/s.txt"), "top secret");

    Script giveUp; // no answers: the entry is skipped
    r = Extract(t / "e.zip", t / "out2", giveUp);
    EXPECT_EQ(r.count, 0);
    ASSERT_EQ(r.Count(UNZ_ACTION_SKIPPED), 1u);
    EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 1u);
    EXPECT_TRUE(Listing(t / "out2").empty());

    Script given;
    given.password = "right";
    r = Extract(t / "e.zip", t / "out3", given);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.Count(UNZ_ACTION_PASSWORD), 0u);
}

TEST(UnzReports, DamagedQuestionKeepsOrDrops)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("d.txt", "damaged data")};
    a.entries[0].claimCrc = 7;
    testzip::WriteFile(t / "d.zip", testzip::Build(a));
    Script keep;
    keep.keepDamaged = 1;
    Result r = Extract(t / "d.zip", t / "k", keep);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(testzip::ReadFile(t / "k/d.txt"), "damaged data");
    r = Extract(t / "d.zip", t / "x");
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(Listing(t / "x").empty());
    EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 1u);
}

// Each kind of damage is named in a sentence of its own.
TEST(UnzReports, DamageIsSaidInPlainWords)
{
    testzip::Entry crc = Deflated("crc.txt", "checked by its CRC");
    crc.claimCrc = 1;
    testzip::Entry size = Deflated("size.txt", "shorter than said");
    size.claimSize = int64_t(size.data.size()) + 5;
    testzip::Entry lie = Deflated("lie.txt", "stored, never larger");
    lie.method = 0;
    lie.claimSize = int64_t(lie.data.size()) + 5;
    testzip::Entry garbled = Deflated("garbled.txt", "never stored");
    garbled.rawCompressed = std::string("\xff\xff\xff\xff", 4); // a reserved block type
    const struct {
        testzip::Entry entry;
        const char* said;
    } cases[] = {
        {crc, "skipping \"crc.txt\": its data are damaged (the CRC does not match)"},
        {size, "skipping \"size.txt\": its data are damaged (the size does not match)"},
        {garbled, "skipping \"garbled.txt\": its data are damaged (they cannot be decoded)"},
        {lie, "skipping \"lie.txt\": it claims 25 bytes, more than its 20 stored bytes can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.name);
        TempDir t;
        testzip::Archive a;
        a.entries = {c.entry};
        testzip::WriteFile(t / "d.zip", testzip::Build(a));
        Script test;
        test.options = UNZ_OPT_TEST;
        const Result r = Extract(t / "d.zip", t / "never", test);
        EXPECT_EQ(r.Messages(), std::string(c.said) + "\n");
    }
}

TEST(UnzReports, SpecsSelectByNameAndPattern)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("a.txt", "a"), Deflated("b.log", "b"), Deflated("sub/c.txt", "c")};
    testzip::WriteFile(t / "p.zip", testzip::Build(a));
    Script s;
    s.specs = {"*.txt"};
    Result r = Extract(t / "p.zip", t / "o1", s);
    EXPECT_EQ(r.count, 2);
    s.specs = {"sub\\c.txt", "?.log"};
    r = Extract(t / "p.zip", t / "o2", s);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(Listing(t / "o2"), (std::vector<std::string>{"b.log", "sub"}));
}

TEST(UnzReports, ListAndTestModesWriteNothing)
{
    TempDir t;
    testzip::Archive a;
    testzip::Entry folder, damaged = Deflated("bad.txt", "data");
    folder.name = "sub/";
    damaged.claimCrc = 1;
    a.entries = {Deflated("a.txt", std::string(1000, 'a')), folder, damaged, Deflated("sub/c.log", "c")};
    testzip::WriteFile(t / "m.zip", testzip::Build(a));
    struct Case {
        uint32_t options;
        std::vector<std::string> specs;
        uint32_t excludes;
        int32_t count;
        std::vector<uint32_t> actions; // each report's, begin and progress left out
    };
    const Case cases[] = {
        {UNZ_OPT_LIST, {}, 0, 4, {5, 6, 13, 13, 13, 13, 3}},
        {UNZ_OPT_LIST | UNZ_OPT_EXCLUDE | UNZ_OPT_UNMATCHED, {"*.txt", "zz", "b*", "qq"}, 2, 1, {12, 12, 5, 6, 13, 3}},
        {UNZ_OPT_TEST, {}, 0, 2, {5, 6, 4, 11, 3}},
        {UNZ_OPT_TEST | UNZ_OPT_EXCLUDE, {"[b]*"}, 1, 2, {5, 6, 3}},
    };
    for (const Case& c : cases) {
        Script s;
        s.options = c.options;
        s.specs = c.specs;
        s.excludes = c.excludes;
        const Result r = Extract(t / "m.zip", t / "never", s);
        EXPECT_EQ(r.count, c.count) << c.options;
        std::vector<uint32_t> actions;
        for (const Report& rep : r.reports)
            if (rep.action != UNZ_ACTION_BEGIN_FILE && rep.action != UNZ_ACTION_PROGRESS)
                actions.push_back(rep.action);
        EXPECT_EQ(actions, c.actions) << c.options;
        EXPECT_EQ(Listing(t.path), std::vector<std::string>{"m.zip"}) << c.options;
    }
    // Only an exclusion, naming nothing: every entry is listed.
    Script s;
    s.options = UNZ_OPT_LIST | UNZ_OPT_UNMATCHED | UNZ_OPT_EXCLUDE;
    s.specs = {"qq"};
    s.excludes = 1;
    const Result r = Extract(t / "m.zip", t / "never", s);
    ASSERT_EQ(r.reports.size(), 8u);
    EXPECT_EQ(r.reports[0].text, "qq");
    EXPECT_EQ(r.reports[0].flag, 1u);
    EXPECT_EQ(r.reports[3].value, 8u); // deflated
    EXPECT_EQ(r.reports[3].text.substr(0, 5), "1000 ");
    EXPECT_EQ(r.reports[3].text.substr(r.reports[3].text.size() - 6), " a.txt");
    EXPECT_EQ(r.reports[4].value, 0u); // the folder: stored
    EXPECT_EQ(r.reports[4].flag, UNZ_LIST_FOLDER);
    EXPECT_EQ(r.reports[4].text, "0 0 00000000 2025-01-01 12:00 sub/");
}

TEST(UnzNames, ClassesInPatterns)
{
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"[abc].txt", "b.txt", true}, {"[abc].txt", "d.txt", false}, {"[a-c]1", "c1", true},
        {"[a-c]1", "d1", false},      {"[!a]*", "a.txt", false},     {"[!a]*", "b.txt", true},
        {"[^a-y]", "z", true},        {"[^a-y]", "q", false},        {"*[0-9].log", "x/y7.log", true},
        {"[]]", "]", true},           {"[a-]", "-", true},           {"a[", "a[", true},
        {"a[b", "ab", false},         {"*[!.]", "dir/", true},       {"*[!/]", "dir/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unz::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Windows takes these names for devices in its ordinary path form, with any
// extension; names that only look alike are files.
TEST(UnzNames, WindowsDeviceNamesInEveryForm)
{
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"CON", true},           {"nul.txt", true},          {"Com1", true},
        {"lpt9.log", true},      {"CONIN$", true},           {"conout$.txt", true},
        {"CONIN$ .log", true},   {"COM\xC2\xB9.txt", true},  {"LPT\xC2\xB2", true},
        {"com\xC2\xB3", true},   {"COM\xE2\x81\xB4", false}, {"CONIN", false},
        {"CONIN$x", false},      {"com10", false},           {"console.txt", false},
        {"LPT\xC2\xB9x", false},
    };
    for (const auto& c : cases) {
        const unz::NameProblem problem = unz::WindowsNameProblem(c.name);
        EXPECT_EQ(problem == unz::NameProblem::None, !c.device) << c.name << ": " << NameProblemText(problem, c.name);
    }
}

TEST(UnzReports, TwoBatchesOnTwoThreads)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {Deflated("x.txt", Big(2 << 20)), Deflated("y.txt", Big(1 << 20))};
    testzip::WriteFile(t / "m.zip", testzip::Build(a));
    Result r1, r2;
    std::thread one([&] { r1 = Extract(t / "m.zip", t / "t1"); });
    std::thread two([&] { r2 = Extract(t / "m.zip", t / "t2"); });
    one.join();
    two.join();
    EXPECT_EQ(r1.count, 2);
    EXPECT_EQ(r2.count, 2);
    EXPECT_EQ(testzip::ReadFile(t / "t1/x.txt"), testzip::ReadFile(t / "t2/x.txt"));
}

// The archive changes under a running batch, at the first progress report.
// Cut short, the entries it no longer holds are skipped as damaged, nothing
// half-written stays and the batch does not end as a finished one; replaced
// by another file, the batch reads on from the one it opened.
TEST(UnzReports, ArchiveChangedDuringTheBatch)
{
    // Changed before any entry is read, every entry is damaged.  Changed
    // at the first progress report, an entry may have been read whole
    // already (by the thread that decodes ahead, or in one go): it then
    // comes out as it was, and only the others are damaged.
    const struct {
        const char* what;
        uint16_t method;
        bool replace;  // rename another file over it; else cut it to half its length
        uint32_t when; // the report at which it changes
    } cases[] = {
        {"stored, cut before reading", 0, false, UNZ_ACTION_BYTE_COUNT},
        {"deflated, cut before reading", 8, false, UNZ_ACTION_BYTE_COUNT},
        {"stored, cut while writing", 0, false, UNZ_ACTION_PROGRESS},
        {"deflated, cut while writing", 8, false, UNZ_ACTION_PROGRESS},
        {"stored, replaced", 0, true, UNZ_ACTION_PROGRESS},
    };
    const std::string one = Big(2 << 20), two = Big(3 << 19);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        testzip::Archive a;
        a.entries = {Deflated("one.bin", one), Deflated("two.bin", two)};
        for (testzip::Entry& e : a.entries)
            e.method = c.method;
        const std::string zip = t / "a.zip", other = t / "other";
        const std::string bytes = testzip::Build(a);
        testzip::WriteFile(zip, bytes);
        testzip::WriteFile(other, "not the archive");
        Script s;
        std::string current, changedDuring; // the entry being extracted when it changed
        s.onReport = [&](const Report& rep) {
            if (rep.action == UNZ_ACTION_BEGIN_FILE)
                current = rep.text;
            if (rep.action != c.when || !changedDuring.empty())
                return;
            changedDuring = c.when == UNZ_ACTION_PROGRESS ? current : "before";
            EXPECT_EQ(c.replace ? std::rename(other.c_str(), zip.c_str())
                                : truncate(zip.c_str(), off_t(bytes.size() / 2)),
                      0);
        };
        const Result r = Extract(zip, t / "out", s);
        ASSERT_FALSE(changedDuring.empty());

        // Only whole files are in place, and only they are counted.
        const std::vector<std::string> placed = Listing(t / "out");
        for (const std::string& name : placed)
            EXPECT_NE(name[0], '.') << "temporary file left: " << name;
        for (const testzip::Entry& e : a.entries)
            if (std::count(placed.begin(), placed.end(), e.name)) {
                EXPECT_EQ(testzip::ReadFile(t / ("out/" + e.name)), e.data) << e.name;
            }
        EXPECT_EQ(r.count, int32_t(placed.size()));
        std::vector<std::string> skipped;
        for (const Report& rep : r.reports)
            if (rep.action == UNZ_ACTION_SKIPPED) {
                EXPECT_EQ(rep.value, uint32_t(UNZ_SKIP_DAMAGED)) << rep.text;
                skipped.push_back(rep.text);
            }
        EXPECT_EQ(placed.size() + skipped.size(), a.entries.size());
        EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), skipped.empty() ? 1u : 0u);
        if (c.replace) {
            EXPECT_TRUE(skipped.empty()) << r.Messages();
            continue;
        }
        if (c.when == UNZ_ACTION_BYTE_COUNT) {
            EXPECT_EQ(skipped.size(), a.entries.size());
        }
        for (const std::string& name : skipped) {
            const bool said = std::any_of(r.reports.begin(), r.reports.end(), [&](const Report& rep) {
                return rep.action == UNZ_ACTION_MESSAGE && rep.value == UNZ_MSG_ERROR &&
                       rep.text.find("\"" + name + "\"") != std::string::npos;
            });
            EXPECT_TRUE(said) << name << "\n" << r.Messages();
        }
    }
}

// Every input the extractor's fuzzer kept, extracted again with every
// question answered yes: each ends, and nothing lands outside the folder.
TEST(UnzCorpus, EveryKeptInputEndsInsideItsFolder)
{
    const std::vector<std::string> files = Listing(UNZIP_CORPUS_DIR);
    ASSERT_GE(files.size(), 3u);
    TempDir t;
    for (const std::string& f : files) {
        Script yes;
        yes.keepDamaged = 1;
        yes.passwords = {"password"};
        const std::string box = t / "box";
        Extract(std::string(UNZIP_CORPUS_DIR) + "/" + f, box + "/inner", yes);
        const auto beside = Listing(box); // the folder, or nothing for a refused archive
        EXPECT_TRUE(beside.empty() || beside == std::vector<std::string>{"inner"}) << f;
        ASSERT_TRUE(testutil::Sh("rm -rf '" + box + "'"));
    }
}
