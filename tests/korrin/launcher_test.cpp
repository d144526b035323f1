// The launcher on the scripted backend: its window, its stamp and its run,
// with the real unzip library.
#include "AutoRelease.h"
#include "Unit1.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "vcl/registry.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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
    ~ScratchRegistry()
    {
        had ? (void)setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : (void)unsetenv("XDG_CONFIG_HOME");
    }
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

// Runs the launcher with these arguments, as the program block does, up to
// the end of its timer handler.
struct Launch {
    TForm1* form = nullptr;
    // `answers` queues the answers to the run's boxes.
    explicit Launch(std::vector<std::string> args, const std::function<void()>& answers = {})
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
    EXPECT_TRUE(testutil::Sh("cd '" + t.path + "' && mkdir -p app/sub && printf '#!/bin/sh\\npwd > ran.txt\\n' > app/run.sh"
                             " && chmod +x app/run.sh && printf data > app/sub/d.txt && cd app && zip -qr ../" + name + " ."));
    return t / name;
}

} // namespace

TEST(TrimQuotes, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"  plain  ", "plain"}, {"'C:\\out'", "C:\\out"}, {"\"-debug\"", "-debug"},
                 {"'C:\\out", "C:\\ou"},  {"'", ""},               {"''", ""},
                 {"' a b '", " a b "},    {"\"'x'\"", "'x'"},       {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TrimQuotes(c.in), c.out) << c.in;
}

TEST(AutoRelease, LastReleaseByShowFormat)
{
    Formats f;
    TAutoDateRelease stamp(nullptr);
    const TDateTime now = Now();
    EXPECT_LT(std::abs(stamp.ReleaseStamp() - now), 1.0 / 86400 * 5);
    stamp.SetLastRelease("5/10/2012 13:50:02"); // ignored
    EXPECT_EQ(stamp.LastRelease(), DateTimeToStr(stamp.ReleaseStamp()));
    EXPECT_NE(stamp.LastRelease(), "5/10/2012 13:50:02");
    stamp.SetShowFormat(dtf_Date);
    EXPECT_EQ(stamp.LastRelease(), DateToStr(stamp.ReleaseStamp()));
    stamp.SetShowFormat(dtf_Time);
    EXPECT_EQ(stamp.LastRelease(), TimeToStr(stamp.ReleaseStamp()));
    EXPECT_EQ(stamp.DesignTimer(), nullptr);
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
    auto* stamp = new TAutoDateRelease(&form);
    auto* label = new TLabel(&form);
    ASSERT_NE(stamp->DesignTimer(), nullptr);
    EXPECT_EQ(stamp->ComponentIndex(), 0);
    scripted::AdvanceTime(1000);
    EXPECT_EQ(stamp->ComponentIndex(), form.ComponentCount() - 1);
    stamp->SetOutput(label);
    EXPECT_EQ(label->Caption(), stamp->LastRelease());
    EXPECT_EQ(label->Hint(), "Last Release : " + DateTimeToStr(stamp->ReleaseStamp()));
    EXPECT_TRUE(label->ShowHint());
    stamp->SetShowFormat(dtf_Date);
    EXPECT_EQ(label->Caption(), DateToStr(stamp->ReleaseStamp()));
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

TEST(Launcher, WindowDescription)
{
    Formats f;
    TForm1 form(nullptr);
    form.AfterConstruction();
    ASSERT_EQ(form.ComponentCount(), 6);
    EXPECT_EQ(form.Components(0), form.tmr1);
    EXPECT_EQ(form.Components(1), form.zpExtractor1);
    EXPECT_EQ(form.Components(2), form.pb1);
    EXPECT_EQ(form.Components(3), form.lbl1);
    EXPECT_EQ(form.Components(4), form.lbl2);
    EXPECT_EQ(form.Components(5), form.atdtrls1);
    EXPECT_EQ(form.ClientWidth(), 327);
    EXPECT_EQ(form.ClientHeight(), 75);
    EXPECT_EQ(form.BorderIcons(), 0u);
    EXPECT_EQ(form.BorderStyle(), bsDialog);
    EXPECT_EQ(form.Position(), poScreenCenter);
    EXPECT_EQ(form.Font().Charset, THAI_CHARSET);
    EXPECT_EQ(form.Font().Color, clBlue);
    EXPECT_TRUE(form.Font().Bold);
    EXPECT_EQ(form.Caption(), "Velmora extract tool... " + form.atdtrls1->LastRelease());
    EXPECT_EQ(form.lbl1->Caption(), "Extracting file .....");
    EXPECT_EQ(form.lbl1->Font().Color, clBlack);
    EXPECT_EQ(form.lbl2->Caption(), "");
    EXPECT_EQ(form.lbl2->Font().Height, -12);
    EXPECT_FALSE(form.lbl2->Font().Bold);
    EXPECT_EQ(form.pb1->Left(), 12);
    EXPECT_EQ(form.pb1->Width(), 297);
    EXPECT_EQ(form.pb1->Max(), 100);
    EXPECT_TRUE(form.tmr1->Enabled());
    EXPECT_EQ(form.tmr1->Interval(), 1000u);
    EXPECT_FALSE(form.zpExtractor1->ShowProgressDialog);
    EXPECT_EQ(form.atdtrls1->ShowFormat(), dtf_All);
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
    EXPECT_EQ(run.form->pb1->Position(), 0); // a few bytes of 3 GiB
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
    EXPECT_EQ(run.form->pb1->Position() > 0, true);
    // The program started in the extraction folder.
    std::string ran;
    for (int i = 0; i < 100 && ran.empty(); ++i) {
        usleep(20000);
        ran = testzip::ReadFile(t / "out/ran.txt");
    }
    EXPECT_EQ(ran, t / "out" + "\n");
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
        EXPECT_EQ(run.Boxes()[0], "Launcher helper: " + ParamStr(0) + "\r'-debug'\r" + t / "d3" + "\r" +
                                      t / "missing.zip" + "\rx\r");
        EXPECT_EQ(run.Boxes()[1], "Information: Extracting  debug mode\rSource: " + t / "missing.zip" +
                                      "\rDestination: " + t / "d3" + "\rExecute: x");
    }
    {
        // The archive exists, the destination is empty: the error is shown
        // and the window closes.
        // An empty argument can't be passed (the splitting drops it); a
        // quoted empty one can.
        Launch run({"-x", "\"\"", archive, "run.sh"});
        EXPECT_EQ(run.Boxes(), std::vector<std::string>{"Launcher helper: Unable to create directory"});
        EXPECT_EQ(run.form->RunStatus(), rsFailed);
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(FileExists(archive));
    }
    {
        // A folder as the program: the warning, then the archive goes.
        Launch run({"-x", t / "d4", archive, t.path});
        EXPECT_EQ(run.Boxes(), std::vector<std::string>{"Warning: No Execute file ...."});
        EXPECT_EQ(run.form->RunStatus(), rsNotOpened);
        EXPECT_FALSE(FileExists(archive));
    }
}

TEST(Launcher, SkippedFilesKeepTheArchive)
{
    TempDir t;
    testzip::Archive a;
    testzip::Entry good, bad;
    good.name = "good.txt";
    good.data = "good";
    bad.name = "../escape.txt";
    bad.data = "bad";
    a.entries = {good, bad};
    testzip::WriteFile(t / "mixed.zip", testzip::Build(a));
    Launch run({"-x", t / "out", t / "mixed.zip", "no-program"});
    ASSERT_EQ(run.Boxes().size(), 2u);
    EXPECT_EQ(run.Boxes()[0], "Warning: No Execute file ....");
    EXPECT_EQ(run.Boxes()[1], "Warning: 1 file(s) could not be extracted.\rThe archive \"" + t / "mixed.zip" +
                                  "\" is kept.");
    EXPECT_EQ(run.form->RunStatus(), rsSkipped);
    EXPECT_TRUE(FileExists(t / "mixed.zip"));
    EXPECT_FALSE(FileExists(t / "escape.txt"));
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
    EXPECT_EQ(run.form->RunStatus(), rsNothingExtracted);
    EXPECT_TRUE(FileExists(t / "e.zip"));
}
