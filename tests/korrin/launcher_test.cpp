// The launcher on the scripted backend: its window, its stamp and its run,
// with the real unzip library.
#include "AutoRelease.h"
#include "Unit1.h"
#include "support/temp_dir.h"
#include "korrin/script_unzdll.h"
#include "support/zip_builder.h"
#include "vcl/registry.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <locale.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <functional>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace vcl;
using testutil::TempDir;

namespace {

// Points the registry at a scratch folder for one test.
struct ScratchRegistry {
    TempDir dir;
    std::string saved;
    bool had;
    ScratchRegistry()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had = old != nullptr;
        saved = old ? old : "";
        setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    }
    ~ScratchRegistry() { had ? (void)setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : (void)unsetenv("XDG_CONFIG_HOME"); }
    std::string Store() { return testzip::ReadFile(TRegistry::StorePath()); }
};

struct Formats {
    TFormatSettings saved = FormatSettings();
    Formats()
    {
        FormatSettings().ShortDateFormat = "m/d/yyyy";
        FormatSettings().LongTimeFormat = "hh:nn:ss";
    }
    ~Formats() { FormatSettings() = saved; }
};

// The local time, read from the C library's clock, of the one second in
// which `make` ran: what a stamp made there must show, found apart from the
// date code under test.
template <class Make>
std::tm SecondOf(Make&& make)
{
    using Clock = std::chrono::system_clock;
    for (;;) {
        const std::time_t before = Clock::to_time_t(Clock::now());
        make();
        if (Clock::to_time_t(Clock::now()) == before) {
            std::tm local{};
            localtime_r(&before, &local);
            return local;
        }
    }
}

// That second in the formats Formats sets.
std::string DateText(const std::tm& t)
{
    return std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_year + 1900);
}
std::string TimeText(const std::tm& t)
{
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &t);
    return text;
}
// The date and the time; at midnight the date alone.
std::string DateTimeText(const std::tm& t)
{
    return TimeText(t) == "00:00:00" ? DateText(t) : DateText(t) + " " + TimeText(t);
}

// Runs the launcher with these arguments, as the program block does, up to
// the end of its timer handler.
struct Launch {
    TForm1* form = nullptr;
    // `answers` queues the answers to the run's boxes; `setup` sees the
    // form before it runs.
    explicit Launch(std::vector<std::string> args, const std::function<void()>& answers = {},
                    const std::function<void(TForm1*)>& setup = {})
    {
        std::vector<const char*> argv{"korrin"};
        for (auto& a : args)
            argv.push_back(a.c_str());
        SetCommandLine(int(argv.size()), argv.data());
        Application->Reset();
        Application->Title = "Launcher helper";
        scripted::ClearBoxes();
        scripted::ClearAnswers();
        if (answers)
            answers();
        Application->CreateForm(form);
        if (setup)
            setup(form);
        Application->Run(); // the scripted loop fires the timer and ends
    }
    ~Launch()
    {
        Application->Reset();
        ChDir("/");
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        for (const auto& b : scripted::Boxes())
            out.push_back(b.caption + ": " + b.text);
        return out;
    }
};

std::string SampleArchive(const TempDir& t, const std::string& name = "pack.zip")
{
    EXPECT_TRUE(testutil::Sh("cd '" + t.path +
                             "' && mkdir -p app/sub && printf '#!/bin/sh\\npwd > ran.txt\\n' > app/run.sh"
                             " && chmod +x app/run.sh && printf data > app/sub/d.txt && cd app && zip -qr ../" +
                             name + " ."));
    return t / name;
}

// What a started program writes, once it is there (empty after 2 s).
std::string WaitForFile(const std::string& path)
{
    std::string text;
    for (int i = 0; i < 100 && text.empty(); ++i) {
        usleep(20000);
        text = testzip::ReadFile(path);
    }
    return text;
}

} // namespace

TEST(TrimQuotes, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"  plain  ", "plain"},
                 {"'C:\\out'", "C:\\out"},
                 {"\"-debug\"", "-debug"},
                 // Without its closing quote only the opening one goes.
                 {"'C:\\out", "C:\\out"},
                 {"'appdata", "appdata"},
                 {"\"a'", "a'"},
                 {"'", ""},
                 {"''", ""},
                 {"' a b '", " a b "},
                 {"\"'x'\"", "'x'"},
                 {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TrimQuotes(c.in), c.out) << c.in;
}

TEST(AutoRelease, LastReleaseShowsTheCreationSecondByShowFormat)
{
    Formats f;
    std::unique_ptr<TAutoDateRelease> stamp;
    const std::tm made = SecondOf([&] { stamp = std::make_unique<TAutoDateRelease>(nullptr); });
    EXPECT_EQ(stamp->LastRelease(), DateTimeText(made));
    stamp->SetLastRelease("5/10/2012 13:50:02"); // ignored
    EXPECT_EQ(stamp->LastRelease(), DateTimeText(made));
    stamp->SetShowFormat(dtf_Date);
    EXPECT_EQ(stamp->LastRelease(), DateText(made));
    stamp->SetShowFormat(dtf_Time);
    EXPECT_EQ(stamp->LastRelease(), TimeText(made));
    EXPECT_EQ(stamp->DesignTimer(), nullptr);
}

TEST(AutoRelease, AppNameWritesTheStampOnce)
{
    ScratchRegistry reg;
    TAutoDateRelease stamp(nullptr);
    stamp.SetAppName("MyApp");
    const std::string first = reg.Store();
    EXPECT_NE(first.find("[SOFTWARE\\Quorbit\\AutoRelease]"), std::string::npos);
    EXPECT_NE(first.find("\"MyApp\"=hex(3):"), std::string::npos);
    std::vector<uint8_t> data;
    TRegistry r;
    ASSERT_TRUE(r.OpenKey(TAutoDateRelease::kRegistryKey, false));
    ASSERT_TRUE(r.ReadBinaryData("MyApp", data));
    ASSERT_EQ(data.size(), 8u);
    double v;
    std::memcpy(&v, data.data(), 8);
    EXPECT_EQ(v, stamp.ReleaseStamp()); // the construction moment, not the assignment's

    unlink(TRegistry::StorePath().c_str());
    stamp.SetAppName("MyApp"); // the same name: nothing written
    EXPECT_EQ(reg.Store(), "");
    stamp.SetAppName("MYAPP"); // another case: written anew, under the new case
    EXPECT_NE(reg.Store().find("\"MYAPP\"="), std::string::npos);
    stamp.SetAppName("");
    EXPECT_NE(reg.Store().find("@=hex(3):"), std::string::npos);
}

TEST(AutoRelease, FailedWriteRaisesAndKeepsTheName)
{
    ScratchRegistry reg;
    std::ofstream(reg.dir.path + "/win32-registry") << "a file where the folder goes";
    TAutoDateRelease stamp(nullptr);
    try {
        stamp.SetAppName("Name");
        ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'Name'");
    }
    EXPECT_EQ(stamp.AppName(), "Name");
}

TEST(AutoRelease, DesignerKeepsItLastAndShowsTheLabel)
{
    Formats f;
    ScratchRegistry reg;
    TForm form(nullptr);
    form.SetDesigning(true);
    TAutoDateRelease* stamp = nullptr;
    const std::tm made = SecondOf([&] {
        delete stamp;
        stamp = new TAutoDateRelease(&form);
    });
    auto* label = new TLabel(&form);
    ASSERT_NE(stamp->DesignTimer(), nullptr);
    EXPECT_EQ(stamp->ComponentIndex(), 0);
    scripted::AdvanceTime(1000);
    EXPECT_EQ(stamp->ComponentIndex(), form.ComponentCount() - 1);
    stamp->SetOutput(label);
    EXPECT_EQ(label->Caption(), DateTimeText(made));
    EXPECT_EQ(label->Hint(), "Last Release : " + DateTimeText(made));
    EXPECT_TRUE(label->ShowHint());
    stamp->SetShowFormat(dtf_Date); // the hint keeps the date and the time
    EXPECT_EQ(label->Caption(), DateText(made));
    EXPECT_EQ(label->Hint(), "Last Release : " + DateTimeText(made));
    // The label goes: the reference goes with it.
    delete label;
    EXPECT_EQ(stamp->Output(), nullptr);
    stamp->SetShowFormat(dtf_Time); // no label to touch
}

TEST(AutoRelease, RunningProgramLeavesTheLabelAlone)
{
    TForm form(nullptr);
    auto* stamp = new TAutoDateRelease(&form);
    auto* label = new TLabel(&form);
    label->SetCaption("untouched");
    stamp->SetOutput(label);
    stamp->SetShowFormat(dtf_Time);
    EXPECT_EQ(label->Caption(), "untouched");
    delete label;
    EXPECT_EQ(stamp->Output(), nullptr);
}

// Before its run the window shows the second it was made in its caption,
// the heading, no file name (the design text stays hidden) and an empty
// bar.  It has no title-bar buttons: the run closes it.  The run starts
// about a second after it appears, with no window of the component's own.
TEST(Launcher, WindowBeforeTheRun)
{
    Formats f;
    std::unique_ptr<TForm1> form;
    const std::tm made = SecondOf([&] { form = std::make_unique<TForm1>(nullptr); });
    form->AfterConstruction();
    EXPECT_EQ(form->Caption(), "Velmora extract tool... " + DateTimeText(made));
    EXPECT_EQ(form->lbl1->Caption(), "Extracting file .....");
    EXPECT_EQ(form->lbl2->Caption(), "");
    EXPECT_EQ(form->pb1->Fraction(), 0.0);
    EXPECT_EQ(form->BorderIcons(), 0u);
    EXPECT_EQ(form->BorderStyle(), bsDialog);
    EXPECT_EQ(form->Position(), poScreenCenter);
    EXPECT_TRUE(form->tmr1->Enabled());
    EXPECT_EQ(form->tmr1->Interval(), 1000u);
    EXPECT_FALSE(form->zpExtractor1->ShowProgressDialog);
}

// Every control lies inside the client area: the heading above the bar,
// the file name below it and as wide.
TEST(Launcher, ControlsFitTheWindow)
{
    TForm1 form(nullptr);
    form.AfterConstruction();
    for (const TControl* c :
         {static_cast<TControl*>(form.lbl1), static_cast<TControl*>(form.pb1), static_cast<TControl*>(form.lbl2)}) {
        EXPECT_GE(c->Left(), 0);
        EXPECT_GE(c->Top(), 0);
        EXPECT_LE(c->Left() + c->Width(), form.ClientWidth());
        EXPECT_LE(c->Top() + c->Height(), form.ClientHeight());
    }
    EXPECT_LE(form.lbl1->Top() + form.lbl1->Height(), form.pb1->Top());
    EXPECT_GE(form.lbl2->Top(), form.pb1->Top() + form.pb1->Height());
    EXPECT_EQ(form.lbl2->Left(), form.pb1->Left());
    EXPECT_EQ(form.lbl2->Width(), form.pb1->Width());
}

TEST(Launcher, ProgressRoundsHalfToEven)
{
    TempDir t;
    // A 1,000-byte "archive": the run measures it, then stops at the invalid
    // archive; the handler is driven from there.
    testzip::WriteFile(t / "k.zip", std::string(1000, 'k'));
    {
        Launch run({"-x", t / "dest", t / "k.zip", "run.sh"});
        EXPECT_EQ(run.form->SourceSize(), 1000);
        run.form->zpExtractor1ZEDProgressEvent(nullptr, "f", 125, 0);
        EXPECT_EQ(run.form->pb1->Position(), 12); // 12.5 -> 12
        run.form->zpExtractor1ZEDProgressEvent(nullptr, "g", 10, 0);
        EXPECT_EQ(run.form->pb1->Position(), 14); // 13.5 -> 14
        EXPECT_EQ(run.form->lbl2->Caption(), "g");
        run.form->zpExtractor1ZEDProgressEvent(nullptr, "h", 5000, 0);
        EXPECT_EQ(run.form->pb1->Position(), 514); // kept; the bar shows full
        EXPECT_DOUBLE_EQ(run.form->pb1->Fraction(), 1.0);
    }
}

TEST(Launcher, LongNameKeepsTheLabelsWidth)
{
    TForm1 form(nullptr);
    form.AfterConstruction();
    const std::string start = "a-folder-with-a-long-name/", end = "/the-file.txt";
    const std::string name = start + std::string(300, 'x') + end;
    form.zpExtractor1ZEDProgressEvent(nullptr, name, 0, 0);
    EXPECT_EQ(form.lbl2->Caption(), name);
    EXPECT_EQ(form.lbl2->Width(), form.pb1->Width()); // the label did not grow
    const std::string shown = form.lbl2->ShownText();
    EXPECT_LT(shown.size(), name.size());
    EXPECT_EQ(shown.substr(0, 12), start.substr(0, 12));
    EXPECT_EQ(shown.substr(shown.size() - 12), end.substr(end.size() - 12));
    EXPECT_NE(shown.find("..."), std::string::npos);
}

TEST(Launcher, SizesOf2GiBAndMoreAreMeasuredWhole)
{
    TempDir t;
    // A sparse 3 GiB file with a real archive at its end.
    const std::string archive = SampleArchive(t, "small.zip");
    const std::string big = t / "big.zip";
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string tail = testzip::ReadFile(archive);
    const off_t offset = off_t(3) << 30;
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), offset), ssize_t(tail.size()));
    close(fd);
    Launch run({"-x", t / "out", big, "run.sh"});
    EXPECT_EQ(run.form->SourceSize(), int64_t(offset) + int64_t(tail.size()));
    EXPECT_EQ(run.form->RunStatus(), rsDone);
    EXPECT_EQ(run.form->pb1->Position(), 100); // measured against the bytes written, not the 3 GiB
    EXPECT_GT(run.form->BytesDone(), 0);
}

TEST(Launcher, ZeroSizeNeverFailsTheProgress)
{
    TempDir t;
    testzip::WriteFile(t / "empty.zip", "");
    Launch run({"-x", t / "d", t / "empty.zip", "run.sh"});
    EXPECT_EQ(run.form->SourceSize(), 0);
    EXPECT_NO_THROW(run.form->zpExtractor1ZEDProgressEvent(nullptr, "f", 10, 0));
    EXPECT_EQ(run.form->pb1->Position(), 0);
}

TEST(Launcher, FullRunOpensTheProgramAndDeletesTheArchive)
{
    TempDir t;
    const std::string archive = SampleArchive(t);
    Launch run({"-x", t / "out", archive, "run.sh"});
    EXPECT_EQ(run.form->RunStatus(), rsDone);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_FALSE(FileExists(archive));
    EXPECT_EQ(testzip::ReadFile(t / "out/sub/d.txt"), "data");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_GT(run.form->pb1->Position(), 0);
    // The program started in the extraction folder.
    EXPECT_EQ(WaitForFile(t / "out/ran.txt"), t / "out" + "\n");
}

TEST(Launcher, AProgramThatCannotBeOpenedIsNamed)
{
    TempDir t;
    const std::string archive = SampleArchive(t);
    // No opener for a document: an empty search path.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", t.path.c_str(), 1);
    Launch run({"-x", t / "out", archive, "sub/d.txt"});
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(run.form->RunStatus(), rsNotOpened);
    EXPECT_EQ(run.Boxes(),
              std::vector<std::string>{"Launcher helper: \"" + t / "out/sub/d.txt" + "\" could not be opened."});
    EXPECT_FALSE(FileExists(archive)); // everything was extracted
}

TEST(Launcher, MessagesOfTheRun)
{
    TempDir t;
    const std::string archive = SampleArchive(t);
    {
        Launch run({"-x", t / "d1", t / "missing.zip", "run.sh"});
        EXPECT_EQ(run.Boxes(), std::vector<std::string>{"Error: Invalid source file >> \"" + t / "missing.zip" + "\""});
        EXPECT_EQ(run.form->RunStatus(), rsArchiveMissing);
        EXPECT_FALSE(DirectoryExists(t / "d1"));
    }
    {
        Launch run({"-x"});
        EXPECT_EQ(run.Boxes(), std::vector<std::string>{"Error: Invalid source file >> \"\""});
    }
    {
        // "-DEBUG" is no debug mode.
        Launch run({"-DEBUG", t / "d2", t / "missing.zip", "run.sh"});
        EXPECT_EQ(run.Boxes().size(), 1u);
    }
    {
        Launch run({"'-debug'", t / "d3", t / "missing.zip", "x"});
        ASSERT_EQ(run.Boxes().size(), 3u);
        EXPECT_EQ(run.Boxes()[0],
                  "Launcher helper: " + ParamStr(0) + "\r'-debug'\r" + t / "d3" + "\r" + t / "missing.zip" + "\rx\r");
        EXPECT_EQ(run.Boxes()[1], "Information: Extracting  debug mode\rSource: " + t / "missing.zip" +
                                      "\rDestination: " + t / "d3" + "\rExecute: x");
    }
    {
        // The archive exists, the destination is empty: the error is shown
        // and the window closes.
        // An empty argument can't be passed (the splitting drops it); a
        // quoted empty one can.
        Launch run({"-x", "\"\"", archive, "run.sh"});
        EXPECT_EQ(run.Boxes(), std::vector<std::string>{"Launcher helper: Unable to create directory."});
        EXPECT_EQ(scripted::Boxes()[0].icon, unsigned(MB_ICONSTOP));
        EXPECT_EQ(run.form->RunStatus(), rsFailed);
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(FileExists(archive));
    }
    {
        // A folder as the program: the warning, then the archive goes.
        Launch run({"-x", t / "d4", archive, t.path});
        EXPECT_EQ(run.Boxes(), std::vector<std::string>{"Warning: No Execute file .... \"" + t.path + "\""});
        EXPECT_EQ(run.form->RunStatus(), rsNotOpened);
        EXPECT_FALSE(FileExists(archive));
    }
}

// Files in a folder, recursively, with their contents: what a run left.
std::map<std::string, std::string> Tree(const std::string& dir)
{
    std::map<std::string, std::string> out;
    for (const std::string& name : testutil::Listing(dir)) {
        const std::string path = dir + "/" + name;
        if (DirectoryExists(path))
            for (auto& [k, v] : Tree(path))
                out[name + "/" + k] = v;
        else
            out[name] = testzip::ReadFile(path);
    }
    return out;
}

// A run that could not extract everything keeps the archive, starts no
// program, says why in one box and ends with its own status.
// `questions` boxes asked something before it.
void ExpectKept(const Launch& run, const std::string& archive, const std::string& dest, TRunStatus status,
                const std::string& why, size_t questions = 0)
{
    EXPECT_EQ(run.form->RunStatus(), status);
    EXPECT_TRUE(FileExists(archive));
    EXPECT_FALSE(FileExists(dest + "/ran.txt")) << "the program was started";
    ASSERT_EQ(run.Boxes().size(), questions + 1);
    const std::string box = run.Boxes().back();
    EXPECT_EQ(box.rfind("Launcher helper: ", 0), 0u) << box;
    EXPECT_NE(box.find(why), std::string::npos) << box;
    EXPECT_NE(box.find("is kept and no program was started"), std::string::npos) << box;
    for (const auto& [name, data] : Tree(dest))
        EXPECT_EQ(name.find(".unz-"), std::string::npos) << "temporary file left: " << name;
}

TEST(Launcher, SkippedFilesKeepTheArchiveAndStartNothing)
{
    TempDir t;
    ASSERT_TRUE(testutil::Sh("cd '" + t.path +
                             "' && printf '#!/bin/sh\\npwd > ran.txt\\n' > run.sh && chmod +x run.sh"
                             " && printf s > s.txt && zip -q mixed.zip run.sh && zip -q -P pw mixed.zip s.txt"));
    // The password box is cancelled, and extraction goes on without it.
    Launch run({"-x", t / "out", t / "mixed.zip", "run.sh"}, [] {
        scripted::AnswerCancel();
        scripted::AnswerButton(IDYES);
    });
    ASSERT_EQ(run.Boxes().size(), 3u);
    EXPECT_NE(run.Boxes()[2].find("1 of 2 files could not be extracted"), std::string::npos) << run.Boxes()[2];
    EXPECT_EQ(run.form->RunStatus(), rsSkipped);
    EXPECT_TRUE(FileExists(t / "mixed.zip"));
    EXPECT_TRUE(FileExists(t / "out/run.sh"));
    usleep(200000);
    EXPECT_FALSE(FileExists(t / "out/ran.txt")) << "the program was started on a half-extracted tree";
}

// A file that fails its CRC is kept only when the user says so; either
// way the batch is not sound: the archive stays and nothing is started.
TEST(Launcher, ADamagedFileKeptOrDroppedKeepsTheArchive)
{
    TempDir t;
    testzip::Archive a;
    a.entries = {testzip::File("run.sh", "#!/bin/sh\npwd > ran.txt\n"), testzip::File("d.txt", "damaged")};
    a.entries[0].externalAttributes = 0100755u << 16;
    a.entries[1].claimCrc = 1234;
    const struct {
        int answer;
        bool kept;
        const char* why;
    } cases[] = {
        {IDYES, true, "1 of 2 files may be damaged (CRC error); they were kept as they came out."},
        {IDNO, false, "1 of 2 files could not be extracted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string archive = t / "crc.zip", dest = t / ("out" + std::to_string(c.answer));
        testzip::WriteFile(archive, testzip::Build(a));
        Launch run({"-x", dest, archive, "run.sh"}, [&] { scripted::AnswerButton(c.answer); });
        // The question, then the one box that says why.
        ExpectKept(run, archive, dest, rsSkipped, c.why, 1);
        EXPECT_NE(run.Boxes()[0].find("may be corrupted (CRC error)"), std::string::npos);
        EXPECT_EQ(FileExists(dest + "/d.txt"), c.kept);
    }
}

// An archive with nothing to extract in it, and a destination that can't
// be made: said in one box, the archive kept.
TEST(Launcher, NothingToExtractAndNoDestinationAreSaid)
{
    TempDir t;
    testzip::Archive folders;
    folders.entries = {testzip::File("sub/", ""), testzip::File("sub/deeper/", "")};
    for (auto& e : folders.entries)
        e.externalAttributes = 040755u << 16;
    testzip::WriteFile(t / "folders.zip", testzip::Build(folders));
    testzip::WriteFile(t / "empty.zip", testzip::Build(testzip::Archive()));
    testzip::WriteFile(t / "a-file", "in the way");
    const std::string archive = SampleArchive(t);
    const struct {
        const char* what;
        std::string archive, dest;
        TRunStatus status;
        std::string why;
    } cases[] = {
        {"no entries", t / "empty.zip", t / "out1", rsNothingExtracted, "the archive holds no files"},
        {"folders only", t / "folders.zip", t / "out2", rsNothingExtracted, "the archive holds no files"},
        {"a file where the destination goes", archive, t / "a-file/out", rsFailed,
         "The destination folder \"" + t / "a-file/out" + "\" could not be created."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Launch run({"-x", c.dest, c.archive, "run.sh"});
        ExpectKept(run, c.archive, c.dest, c.status, c.why);
    }
}

// What is not a regular file is refused before anything is read from it
// or created: a FIFO (here with a writer, which only this test has, so
// that nothing could wait on it) or a device.
TEST(Launcher, AnArchiveThatIsNoFileIsRefused)
{
    TempDir t;
    const std::string fifo = t / "pipe.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    for (const std::string& archive : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(archive);
        Launch run({"-x", t / "out", archive, "run.sh"});
        EXPECT_EQ(run.form->RunStatus(), rsFailed);
        EXPECT_EQ(run.Boxes(), std::vector<std::string>{"Launcher helper: \"" + archive + "\" is not a file."});
        EXPECT_FALSE(DirectoryExists(t / "out"));
    }
    close(writer);
}

TEST(Launcher, NotEnoughSpaceKeepsTheArchiveAndTheOlderInstall)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir t;
    // 2 MiB of random bytes can't fit a 1 MiB disk, and the library sees it
    // before writing.  400 files of 2,000 bytes look as if they fit, but
    // each takes a whole page: the disk fills in the middle of the batch.
    // On a disk of 12 files they run out of files, not of bytes.
    ASSERT_TRUE(testutil::Sh(
        "cd '" + t.path +
        "' && mkdir big small && head -c 2097152 /dev/urandom > big/big.bin"
        " && for d in big small; do printf '#!/bin/sh\\npwd > ran.txt\\n' > $d/run.sh; chmod +x $d/run.sh; done"
        " && for i in $(seq 400); do head -c 2000 /dev/urandom > small/f$i.bin; done"
        " && (cd big && zip -q ../big.zip run.sh big.bin) && (cd small && zip -q -0 ../small.zip run.sh f*.bin)"));
    const std::string bytes = "size=1m", files = "size=4m,nr_inodes=12";
    const struct {
        const char* what;
        std::string archive, disk;
        bool older;
        const char* said; // after the first line
        const char* unsaid;
    } cases[] = {
        {"into an empty folder", t / "big.zip", bytes, false, "bytes are free", "more files"},
        {"over an older install", t / "big.zip", bytes, true, "bytes are free", "more files"},
        {"filling up midway", t / "small.zip", bytes, false, "bytes are free", "more files"},
        {"out of files", t / "small.zip", files, false, "The destination cannot hold more files.", "bytes"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dest = t / ("disk" + std::to_string(++n));
        ASSERT_EQ(mkdir(dest.c_str(), 0777), 0);
        ASSERT_TRUE(testutil::Sh("mount -t tmpfs -o " + c.disk + " tmpfs '" + dest + "'"));
        if (c.older) {
            ASSERT_TRUE(testutil::Sh(
                "cd '" + dest +
                "' && printf 'old' > big.bin && printf '#!/bin/sh\\npwd > ran.txt\\n' > run.sh && chmod +x run.sh"));
        }
        const auto before = Tree(dest);
        {
            Launch run({"-x", dest, c.archive, "run.sh"});
            ExpectKept(run, c.archive, dest, rsNoSpace, "There is not enough space in \"" + dest + "\"");
            ASSERT_FALSE(run.Boxes().empty());
            EXPECT_NE(run.Boxes()[0].find(c.said), std::string::npos) << run.Boxes()[0];
            EXPECT_EQ(run.Boxes()[0].find(c.unsaid), std::string::npos) << run.Boxes()[0];
        }
        if (c.older) {
            EXPECT_EQ(Tree(dest), before);
        }
        testutil::Sh("umount '" + dest + "'");
    }
}

TEST(Launcher, RelativePathsWorkLikeAbsoluteOnes)
{
    TempDir t;
    SampleArchive(t);
    ASSERT_EQ(mkdir((t / "start").c_str(), 0777), 0);
    ChDir(t / "start");
    // The program is one of the extracted files: relative to the destination.
    // The debug boxes show the paths as they were given.
    Launch run({"-debug", "out", "../pack.zip", "run.sh"});
    EXPECT_EQ(run.form->RunStatus(), rsDone);
    ASSERT_EQ(run.Boxes().size(), 3u);
    EXPECT_EQ(run.Boxes()[2], "Launcher helper: Extract File: >> ../pack.zip\rTo: >> out");
    EXPECT_EQ(testzip::ReadFile(t / "start/out/sub/d.txt"), "data");
    EXPECT_FALSE(FileExists(t / "pack.zip"));
    EXPECT_EQ(testutil::Listing(t / "start"), std::vector<std::string>{"out"});
    EXPECT_EQ(WaitForFile(t / "start/out/ran.txt"), t / "start/out" + "\n");
}

TEST(Launcher, InterruptedRunRemovesItsTemporaryFileAndKeepsTheOlderOne)
{
    TempDir t;
    ASSERT_TRUE(
        testutil::Sh("cd '" + t.path +
                     "' && mkdir app && head -c 8388608 /dev/zero > app/big.bin"
                     " && cd app && zip -q ../pack.zip big.bin && mkdir ../out && printf old > ../out/big.bin"));
    // A signal arrives while the library writes: the next turn of the loop
    // interrupts the program.
    Launch run({"-x", t / "out", t / "pack.zip", "big.bin"}, [] { scripted::PostAction([] { raise(SIGTERM); }, 6); });
    EXPECT_TRUE(Application->Interrupted());
    EXPECT_EQ(run.form->RunStatus(), rsCancelled);
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_TRUE(FileExists(t / "pack.zip"));
    EXPECT_EQ(Tree(t / "out"), (std::map<std::string, std::string>{{"big.bin", "old"}}));
}

// How the launcher judges what a library reported, including libraries that
// end a refused batch or count wrongly.
TEST(Launcher, OnlyACompleteBatchCountsAsDone)
{
    TempDir t;
    const std::string archive = SampleArchive(t);
    const std::string scriptDir = std::string(FAKE_UNZDLL_DIR) + "/script";
    void* lib = dlopen((scriptDir + "/UnzDll.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    auto set = reinterpret_cast<ScriptSetFn>(dlsym(lib, "ScriptSet"));
    const struct {
        const char* what;
        std::vector<ScriptStep> steps;
        int32_t result;
        TRunStatus status;
        std::string why;
    } cases[] = {
        {"refused, then ended anyway",
         {{5, 3, 0, ""}, {6, 9, 0, ""}, {4, UNZ_MSG_INVALID_ARCHIVE, 0, "bad \x1b header"}, {3, 0, 0, ""}},
         0,
         rsUnreadable,
         "could not be read: bad \\x1b header"},
        {"refused without an end",
         {{4, UNZ_MSG_ERROR, 0, "cannot open the folder"}},
         0,
         rsFailed,
         "cannot open the folder"},
        {"disk full midway",
         {{5, 3, 0, ""},
          {6, 9, 0, ""},
          {1, 4, 0, "a"},
          {4, UNZ_MSG_DISK_FULL, 0, "full"},
          {11, UNZ_SKIP_DISK_FULL, 0, "a"}},
         0,
         rsNoSpace,
         "not enough space"},
        {"ended short, nothing skipped",
         {{5, 3, 0, ""}, {6, 9, 0, ""}, {3, 0, 0, ""}},
         2,
         rsSkipped,
         "1 of 3 files could not be extracted"},
        {"ended, result above the count",
         {{5, 3, 0, ""}, {6, 9, 0, ""}, {3, 0, 0, ""}},
         4,
         rsSkipped,
         "Not every file could be extracted"},
        {"never said how many", {{3, 0, 0, ""}}, 3, rsSkipped, "Not every file could be extracted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.steps.data(), c.steps.size(), c.result);
        Launch run({"-x", t / "out", archive, "run.sh"}, {},
                   [&](TForm1* form) { form->zpExtractor1->DllDirectory = scriptDir; });
        ExpectKept(run, archive, t / "out", c.status, c.why);
    }
    // Folders only: nothing to extract, said in a box, nothing deleted.
    const std::vector<ScriptStep> folders = {{5, 0, 0, ""}, {6, 0, 0, ""}, {3, 0, 0, ""}};
    set(folders.data(), folders.size(), 0);
    {
        Launch run({"-x", t / "out", archive, "run.sh"}, {},
                   [&](TForm1* form) { form->zpExtractor1->DllDirectory = scriptDir; });
        ExpectKept(run, archive, t / "out", rsNothingExtracted, "the archive holds no files");
    }
    // A whole batch; the name in the label shows its control characters
    // escaped.
    const std::vector<ScriptStep> whole = {
        {5, 2, 0, ""}, {6, 9, 0, ""}, {1, 9, 0, "x\x1b[2Jy"}, {2, 9, 0, ""}, {3, 0, 0, ""}};
    set(whole.data(), whole.size(), 2);
    {
        Launch run({"-x", t / "out", archive, "no-such-program"}, {},
                   [&](TForm1* form) { form->zpExtractor1->DllDirectory = scriptDir; });
        EXPECT_EQ(run.form->RunStatus(), rsNotOpened);
        EXPECT_EQ(run.form->lbl2->Caption(), "x\\x1b[2Jy");
        EXPECT_FALSE(FileExists(archive));
    }
    dlclose(lib);
}

// An archive that unpacks to six times its size: the bar follows the bytes
// written against the uncompressed total, full only at the end.
TEST(Launcher, ProgressMeasuresTheUncompressedTotal)
{
    TempDir t;
    const std::string archive = SampleArchive(t);
    const uint32_t packed = uint32_t(testzip::ReadFile(archive).size());
    const std::string scriptDir = std::string(FAKE_UNZDLL_DIR) + "/script";
    void* lib = dlopen((scriptDir + "/UnzDll.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    std::vector<ScriptStep> steps = {{5, 1, 0, ""}, {6, 6 * packed, 0, ""}, {1, 6 * packed, 0, "big.bin"}};
    for (int i = 0; i < 6; ++i)
        steps.push_back({2, packed, 0, ""});
    steps.push_back({3, 0, 0, ""});
    reinterpret_cast<ScriptSetFn>(dlsym(lib, "ScriptSet"))(steps.data(), steps.size(), 1);
    std::vector<int> positions;
    std::vector<double> fractions;
    Launch run({"-x", t / "out", archive, "run.sh"}, {}, [&](TForm1* form) {
        form->zpExtractor1->DllDirectory = scriptDir;
        auto shown = form->zpExtractor1->OnZEDProgressEvent;
        form->zpExtractor1->OnZEDProgressEvent = [=, &positions, &fractions](TObject* s, const std::string& n,
                                                                             int64_t a, int64_t b) {
            shown(s, n, a, b);
            positions.push_back(form->pb1->Position());
            fractions.push_back(form->pb1->Fraction());
        };
    });
    EXPECT_EQ(positions, (std::vector<int>{17, 33, 50, 67, 83, 100}));
    ASSERT_EQ(fractions.size(), 6u);
    EXPECT_LT(fractions[4], 1.0);
    EXPECT_DOUBLE_EQ(fractions[5], 1.0);
    dlclose(lib);
}

// On a Thai locale the caption's date is written in the Buddhist era, as
// the system writes it.  The locale is read once per process: the test runs
// itself again under th_TH.UTF-8.
TEST(Launcher, ThaiCaptionShowsTheBuddhistYear)
{
    if (!std::getenv("KORRIN_THAI_RUN")) {
        const locale_t thai = newlocale(LC_TIME_MASK, "th_TH.UTF-8", nullptr);
        if (!thai)
            GTEST_SKIP() << "the th_TH.UTF-8 locale is not installed (locale-gen th_TH.UTF-8)";
        freelocale(thai);
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = '\0';
        EXPECT_TRUE(testutil::Sh("KORRIN_THAI_RUN=1 LC_ALL=th_TH.UTF-8 LANG=th_TH.UTF-8 '" + std::string(self) +
                                 "' --gtest_filter=Launcher.ThaiCaptionShowsTheBuddhistYear >/dev/null"));
        return;
    }
    std::unique_ptr<TForm1> form;
    const std::tm made = SecondOf([&] { form = std::make_unique<TForm1>(nullptr); });
    form->AfterConstruction();
    char date[40]; // dd/mm/ and the year of the Buddhist era, 543 years ahead
    std::snprintf(date, sizeof date, "%02d/%02d/%d", made.tm_mday, made.tm_mon + 1, made.tm_year + 1900 + 543);
    EXPECT_EQ(form->Caption().rfind("Velmora extract tool... " + std::string(date) + " ", 0), 0u) << form->Caption();
}

TEST(Launcher, CancelledPasswordClosesTheWindow)
{
    TempDir t;
    ASSERT_TRUE(testutil::Sh("cd '" + t.path + "' && printf s > s.txt && zip -q -P pw e.zip s.txt"));
    Launch run({"-x", t / "out", t / "e.zip", "s.txt"}, [] {
        scripted::AnswerCancel();     // no password
        scripted::AnswerButton(IDNO); // and don't go on
    });
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(run.form->RunStatus(), rsCancelled);
    EXPECT_TRUE(FileExists(t / "e.zip"));
}
