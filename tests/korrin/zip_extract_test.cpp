// Extract with a scripted unzip library: the call record, the events, the
// questions, the dialog and the trace file.
#include "Zip.h"
#include "ZipDlls.h"
#include "korrin/script_unzdll.h"
#include "support/program_path.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "vcl/scripted.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace vcl;
using testutil::Native;
using testutil::TempDir;

namespace {

// The scripted library has the same file name as the real one, so DllDirectory alone decides which
// of them a TZip loads.
const std::string kScriptDir = std::string(FAKE_UNZDLL_DIR) + "/script";

template <typename Fn>
Fn EntryPoint(HMODULE library, const char* name)
{
    // The step through void (*)() is the usual way to turn one function pointer type into another
    // without a compiler warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// The scripted library, opened by path (the TZip opens the same file, so
// both see one copy).
struct ScriptLib {
    // Declared first because `set` and `last` are initialised from it, in the order of
    // declaration. This reference of our own also keeps the library, and the call record in its
    // memory, loaded whatever the component does.
    HMODULE handle = LoadLibraryA(Native(kScriptDir + "/" + kUnzDllName).c_str());
    ScriptSetFn set = EntryPoint<ScriptSetFn>(handle, "ScriptSet");
    ScriptLastFn last = EntryPoint<ScriptLastFn>(handle, "ScriptLast");
    ~ScriptLib() { FreeLibrary(handle); }
};

// One shape for all three events; what a, b and c hold depends on `kind`. Begin: file size, count,
// total. Progress: bytes done, total. End: skipped, count, total.
struct Event {
    std::string kind, name;
    int64_t a = 0, b = 0, c = 0;
    bool operator==(const Event& o) const
    {
        return kind == o.kind && name == o.name && a == o.a && b == o.b && c == o.c;
    }
};

// Lets a failed comparison print the events in readable form.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << e.kind << "(" << e.name << "," << e.a << "," << e.b << "," << e.c << ")";
}

// A selected archive with one entry, events recorded, the scripted library
// in place.
struct Fixture {
    // The order matters at the end: members are destroyed in reverse, so the folder goes last,
    // after the library and the component that use it.
    TempDir t;
    ScriptLib lib;
    std::unique_ptr<TZip> zip = std::make_unique<TZip>(nullptr);
    std::vector<Event> events;

    Fixture()
    {
        Application->Title = "Launcher helper";
        // Boxes and answers are global to the test program; leftovers of an earlier test would
        // upset the counts.
        scripted::ClearBoxes();
        scripted::ClearAnswers();
        testzip::Archive a;
        testzip::Entry e;
        e.name = "a.txt";
        e.data = "x";
        a.entries = {e};
        testzip::WriteFile(t / "a.zip", testzip::Build(a));
        zip->SetArchivePath(t / "a.zip");
        zip->DllDirectory = kScriptDir;
        // Off for speed and silence; tests of the dialog turn it on before Run.
        zip->ShowProgressDialog = false;
        zip->ExtractDir = t.path;
        // The handlers also check a rule for all tests that keep them: once a cancel is requested,
        // no event comes. A test that assigns its own handler loses the recording and this check
        // for that event.
        zip->OnZEDBeginFileEvent = [this](TObject* s, const std::string& n, int64_t size, int64_t count,
                                          int64_t total) {
            EXPECT_EQ(s, zip.get());
            EXPECT_FALSE(zip->CancelRequested) << "an event after cancel";
            events.push_back({"begin", n, size, count, total});
        };
        zip->OnZEDProgressEvent = [this](TObject*, const std::string& n, int64_t done, int64_t total) {
            EXPECT_FALSE(zip->CancelRequested) << "an event after cancel";
            events.push_back({"progress", n, done, total, 0});
        };
        zip->OnZEDEndBatchEvent = [this](TObject*, int64_t skipped, int64_t count, int64_t total) {
            EXPECT_FALSE(zip->CancelRequested) << "an event after cancel";
            events.push_back({"end", "", skipped, count, total});
        };
    }
    ~Fixture()
    {
        // Done here and not left to the members, so that the component lets go of the library and
        // the current folder is moved away before the folder is removed.
        zip.reset(); // releases the library
        ChDir("/");
    }
    // Plays `steps` to the callback during one Extract. `result` is what the library returns at
    // the end, and Extract passes it on unchanged when it gets as far as the call.
    int32_t Run(const std::vector<ScriptStep>& steps, int32_t result = 1)
    {
        lib.set(steps.data(), steps.size(), result);
        return zip->Extract();
    }
    // Meant for use after a Run that reached the library; a later Run, also by another Fixture,
    // works on the same copy of it.
    const ScriptCall& Call() { return *lib.last(); }
};

// A true flag word has all bits set.
constexpr uint32_t kOn = 0xFFFFFFFFu;

// The ExtractFlags bits, short for the tables.
constexpr uint8_t replace = kExtractReplaceOlder, mark52 = kExtractReplaceOlderMark52, mark28 = kExtractMark28,
                  ask = kExtractAskOverwrite, mark56 = kExtractMark56;

} // namespace

TEST(ZipExtract, CallRecordUnderTheLaunchersFlags)
{
    // The record as the launcher hands it over, word by word (offsets in
    // the 32-bit record).  Other ExtractFlags change only words the library
    // ignores (unzdll.h); what they do is in the overwrite answers.
    Fixture f;
    f.zip->ExtractFlags = 0;
    ASSERT_EQ(f.Run({}), 1);
    const ScriptCall& call = f.Call();
    // Offsets are in bytes, the copy is in words: offset 60 is words[15].
    auto at = [&](int offset) { return call.words[offset / 4]; };
    for (int offset : {28, 48, 52, 56})
        EXPECT_EQ(at(offset), 0u) << offset;
    EXPECT_EQ(at(60), kOn);
    EXPECT_EQ(at(8), 160u);
    EXPECT_EQ(at(40), kOn);
    EXPECT_EQ(at(104), 3u);
    EXPECT_EQ(at(144), 7u);
    for (int offset : {0, 16, 20, 32, 36, 44})
        EXPECT_EQ(at(offset), 0u) << offset;
    for (int offset = 76; offset < 104; offset += 4)
        EXPECT_EQ(at(offset), 0u) << offset;
    for (int offset = 112; offset < 144; offset += 4)
        EXPECT_EQ(at(offset), 0u) << offset;
    EXPECT_EQ(call.callerRef, f.zip.get());
    // The callback is static, so the component travels in callerRef; the two have to match for the
    // reports to find their way back.
    EXPECT_EQ(call.callback, &TZip::UnzCallback);
    EXPECT_EQ(call.archive, Native(f.t / "a.zip"));
    // The base folder ends in a separator although ExtractDir has none.
    EXPECT_EQ(call.base, Native(f.t.path + "/"));
    EXPECT_TRUE(call.passwordNull);
    EXPECT_TRUE(call.specArrayNull);
    // Without file specs the count is 0 and the array pointer null, the two together.
    EXPECT_EQ(at(64), 0u);
}

TEST(ZipExtract, PasswordSpecsAndCurrentFolder)
{
    Fixture f;
    f.zip->Password = "pw";
    f.zip->FileSpecs.Add("one.txt");
    f.zip->FileSpecs.Add("dir\\*.dat");
    // The folder has to exist before Extract, which refuses a missing one.
    std::filesystem::create_directories(f.t / "dest");
    f.zip->ExtractDir = f.t / "dest";
    ASSERT_EQ(f.Run({}, 7), 7);
    const ScriptCall& call = f.Call();
    EXPECT_FALSE(call.passwordNull);
    EXPECT_EQ(call.password, "pw");
    EXPECT_EQ(call.words[64 / 4], 2u); // SpecCount
    EXPECT_EQ(call.specs, (std::vector<std::string>{"one.txt", "dir\\*.dat"}));
    EXPECT_EQ(call.base, Native(f.t / "dest/"));
    // Extract makes the target the current folder and does not change back.
    EXPECT_EQ(GetCurrentDir(), Native(f.t / "dest"));
    // Specs serve one call; the next Extract starts without a selection unless they are added
    // again.
    EXPECT_EQ(f.zip->FileSpecs.Count(), 0); // emptied after the call
}

TEST(ZipExtract, MissingFolderIsReportedAndNothingLoaded)
{
    Fixture f;
    const std::string before = GetCurrentDir();
    f.zip->ExtractDir = f.t / "nowhere";
    // 0 and not the scripted 1: the library was not called.
    EXPECT_EQ(f.Run({}), 0);
    ASSERT_EQ(scripted::Boxes().size(), 1u);
    EXPECT_EQ(scripted::Boxes()[0].text,
              "Unable to extract files to:\n\"" + f.t / "nowhere" + "\"\nThis folder does not exist.");
    EXPECT_EQ(scripted::Boxes()[0].caption, "Launcher helper");
    EXPECT_EQ(scripted::Boxes()[0].icon, unsigned(MB_ICONINFORMATION));
    EXPECT_EQ(GetCurrentDir(), before);
    // This is the component's own handle. The one in ScriptLib is open all the while and does not
    // show here.
    EXPECT_EQ(UnzDllHandle, nullptr);
}

TEST(ZipExtract, EventsCarryTheReportsWidenedWithoutSign)
{
    Fixture f;
    // Steps are action, value, flag, text. 5 brings the file count, 6 the total size, 1 begins a
    // file, 2 reports bytes, 3 ends the batch. 11 adds one skipped file, whatever its value: 4
    // here, yet the end event says 1. Actions 0, 7 and 12 raise no event.
    const std::vector<ScriptStep> steps = {{5, 2, 0, ""},    {6, 3000, 0, ""}, {1, 0x80000001u, 0, "a.txt"},
                                           {2, 600, 0, ""},  {2, 400, 0, ""},  {1, 2000, 0, "dir/b.txt"},
                                           {0, 0, 0, ""},    {7, 0, 0, ""},    {12, 0, 0, ""},
                                           {2, 2000, 0, ""}, {11, 4, 0, "c"},  {3, 0, 0, ""}};
    EXPECT_EQ(f.Run(steps, 2), 2);
    // 0x80000001 must arrive as 2147483649; widened through a signed int it would be negative.
    // Progress events carry the bytes of that one report, 600 and then 400, not a running sum, and
    // the file name comes from the last begin.
    const std::vector<Event> expect = {{"begin", "a.txt", 2147483649LL, 2, 3000}, {"progress", "a.txt", 600, 3000, 0},
                                       {"progress", "a.txt", 400, 3000, 0},       {"begin", "dir/b.txt", 2000, 2, 3000},
                                       {"progress", "dir/b.txt", 2000, 3000, 0},  {"end", "", 1, 2, 3000}};
    EXPECT_EQ(f.events, expect);
    // 600 + 400 + 2000: the running sum is kept here.
    EXPECT_EQ(f.zip->BatchBytesDone, 3000);
    EXPECT_EQ(f.zip->CurrentFileName, "dir/b.txt");
    // Actions that raise no event are answered with 0 as well, so the library goes on.
    for (const ScriptAnswer& a : f.Call().answers)
        EXPECT_EQ(a.result, 0);
}

// The bar ends at 65535, so larger totals are scaled down: 65535 / 131070 = 0.5. A total of 0
// gives 1 and no division by zero.
TEST(ZipExtract, ProgressScale)
{
    struct Case {
        uint32_t total, done;
        float scale;
    } cases[] = {{0, 10, 1.0f}, {65535, 1234, 1.0f}, {131070, 65535, 0.5f}};
    for (const Case& c : cases) {
        Fixture f;
        f.zip->ShowProgressDialog = true;
        // Stays -1 if the end event does not come, which fails the check below.
        int position = -1;
        f.zip->OnZEDProgressEvent = [&](TObject*, const std::string&, int64_t, int64_t) {
            // The dialog is updated after the event: read it at the next one.
        };
        f.zip->OnZEDEndBatchEvent = [&](TObject*, int64_t, int64_t, int64_t) {
            // Read inside the event, because the form is destroyed before Extract returns.
            position = f.zip->ProgressForm->ProgressBar->Position();
            EXPECT_EQ(f.zip->ProgressForm->ProgressBar->Max(), 65535);
        };
        f.Run({{6, c.total, 0, ""}, {2, c.done, 0, ""}, {3, 0, 0, ""}});
        EXPECT_EQ(f.zip->ProgressScale, c.scale);
        // The product is cut, not rounded: 65535 * 0.5 = 32767.5 gives 32767.
        EXPECT_EQ(position, int(double(c.done) * double(c.scale)));
    }
    // The bytes are counted without a dialog too.
    Fixture f;
    f.Run({{6, 131070, 0, ""}, {2, 65535, 0, ""}});
    EXPECT_EQ(f.zip->BatchBytesDone, 65535);
}

TEST(ZipExtract, PasswordQuestion)
{
    Fixture f;
    f.zip->ShowProgressDialog = true;
    // Answers are queued and used up in order, one for each question.
    scripted::AnswerText("secret");
    scripted::AnswerText("again");
    // The value is the number of tries left: 3 means a first question, 2 a retry after a wrong
    // password, and each has its own text.
    f.Run({{8, 3, 0, "s.txt"}, {8, 2, 0, "s.txt"}});
    const auto& boxes = scripted::Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].input);
    EXPECT_EQ(boxes[0].caption, "Launcher helper");
    EXPECT_EQ(boxes[0].text, "A new password is required for \"s.txt\"");
    EXPECT_EQ(boxes[1].text, "Password is invalid, please retry ...");
    for (const auto& box : boxes)
        EXPECT_EQ(box.echo, ieMasked); // a secret is never shown
    const auto& answers = f.Call().answers;
    EXPECT_EQ(answers[0].text, "secret");
    EXPECT_EQ(answers[0].flag, 1u);
    // The callback gives the count back lowered by one: 3 becomes 2, and in the second question 2
    // becomes 1.
    EXPECT_EQ(answers[0].value, 2u);
    EXPECT_EQ(answers[1].text, "again");
    EXPECT_EQ(answers[1].value, 1u);
}

// Two questions in a row: the empty password prompt, then whether to go on with the other files.
// No cancels the whole batch, Yes skips this file alone.
TEST(ZipExtract, NoPasswordAndNoStopsEverything)
{
    Fixture f;
    scripted::AnswerCancel();
    scripted::AnswerButton(IDNO);
    f.Run({{8, 3, 0, "s.txt"}, {1, 5, 0, "after"}, {2, 5, 0, ""}, {3, 0, 0, ""}});
    ASSERT_EQ(scripted::Boxes().size(), 2u);
    const auto& ask = scripted::Boxes()[1];
    EXPECT_EQ(ask.text, "No password was entered so the file will not be extracted...\nDo you wish to "
                        "continue extracting other files?");
    EXPECT_EQ(ask.buttons, unsigned(MB_YESNO));
    EXPECT_EQ(ask.icon, unsigned(MB_ICONQUESTION));
    const auto& answers = f.Call().answers;
    EXPECT_EQ(answers[0].result, -1);
    EXPECT_EQ(answers[0].flag, 0u);
    EXPECT_EQ(answers[0].value, 0u);
    // The library here plays its script to the end whatever it is told, so later calls show that a
    // cancelled batch keeps answering -1.
    for (const ScriptAnswer& a : answers)
        EXPECT_EQ(a.result, -1);
    EXPECT_TRUE(f.events.empty());
    // The begin report of "after" came too late to be noted at all.
    EXPECT_EQ(f.zip->CurrentFileName, "");

    // The new Fixture clears the queued answers, so its own are added after it. Both share one
    // library, so everything about `f` is checked before this point.
    Fixture g; // Yes goes on
    scripted::AnswerCancel();
    scripted::AnswerButton(IDYES);
    g.Run({{8, 3, 0, "s.txt"}, {3, 0, 0, ""}});
    EXPECT_EQ(g.Call().answers[0].result, 0);
    // The end event, the one other step in the script.
    EXPECT_EQ(g.events.size(), 1u);
}

TEST(ZipExtract, LongPasswordIsCutToTheBuffer)
{
    Fixture f;
    scripted::AnswerText(std::string(UNZ_TEXT_BUFFER_SIZE + 500, 'p'));
    f.Run({{8, 3, 0, "s.txt"}});
    // One byte of the buffer is kept for the terminating zero.
    EXPECT_EQ(f.Call().answers[0].text, std::string(UNZ_TEXT_BUFFER_SIZE - 1, 'p'));
}

TEST(ZipExtract, DamagedFileQuestion)
{
    struct Case {
        int button;
        uint32_t flag;
        int32_t result;
    } cases[] = {{IDYES, 1, 0}, {IDNO, 0, 0}, {IDCANCEL, 9, -1}};
    for (const Case& c : cases) {
        Fixture f;
        scripted::AnswerButton(c.button);
        // The flag goes in as 9, a value that is no answer. Yes and No overwrite it with 1 and 0;
        // Cancel leaves it alone and answers by the result.
        f.Run({{9, 0, 9, "d.txt"}, {3, 0, 0, ""}});
        ASSERT_EQ(scripted::Boxes().size(), 1u);
        const auto& box = scripted::Boxes()[0];
        EXPECT_EQ(box.text, "\"d.txt\" may be corrupted (CRC error).\nExtract this file anyway? ...");
        EXPECT_EQ(box.buttons, unsigned(MB_YESNOCANCEL));
        EXPECT_EQ(box.icon, unsigned(MB_ICONQUESTION));
        // Enter alone must not keep a damaged file.
        EXPECT_EQ(box.defaultButton, IDNO);
        EXPECT_EQ(f.Call().answers[0].flag, c.flag);
        EXPECT_EQ(f.Call().answers[0].result, c.result);
        // The end event arrives unless the question was cancelled.
        EXPECT_EQ(f.events.size(), c.result == -1 ? 0u : 1u);
        // A damaged file kept is no sound file: the batch is not complete.
        EXPECT_EQ(f.zip->BatchOutcome.KeptDamaged, c.button == IDYES ? 1 : 0);
    }
}

TEST(ZipExtract, OverwriteQuestionByFlags)
{
    // Read as rules: no deciding flag overwrites; `replace` and `mark52` overwrite older files and
    // keep others, without a box; `ask` puts the question, but gives way to `mark52`; `mark28` and
    // `mark56` change nothing here.
    struct Case {
        uint8_t flags;
        uint32_t older;
        int button; // 0: no box expected
        uint32_t value;
        int32_t result;
        const char* text;
    } cases[] = {
        {0, 0, 0, 1, 0, nullptr},
        {0, 1, 0, 1, 0, nullptr},
        {mark28 | mark56, 0, 0, 1, 0, nullptr},
        {replace, 1, 0, 1, 0, nullptr},
        {replace, 0, 0, 0, 0, nullptr},
        {mark52, 1, 0, 1, 0, nullptr},
        {mark52 | ask, 0, 0, 0, 0, nullptr},
        {ask, 1, IDYES, 1, 0, "\"f.txt\" is older than the zipped file.\nOverwrite this file? ..."},
        {ask, 0, IDNO, 0, 0,
         "\"f.txt\" is the same age or newer than the zipped file.\nDo you really want to overwrite this "
         "file? ..."},
        {ask | mark28, 0, IDCANCEL, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.zip->ExtractFlags = c.flags;
        if (c.button)
            scripted::AnswerButton(c.button);
        // 77 is no valid answer, so a value of 0 or 1 afterwards was written by the callback. The
        // flag tells whether the file on disk is older.
        f.Run({{10, 77, c.older, "f.txt"}});
        // A queued answer alone proves nothing; the count shows whether a box really came up.
        EXPECT_EQ(scripted::Boxes().size(), c.button ? 1u : 0u) << int(c.flags);
        if (c.text) {
            const auto& box = scripted::Boxes()[0];
            EXPECT_EQ(box.text, c.text);
            // Overwriting a file that is not older may lose newer work, hence the stop sign and No
            // as the default.
            EXPECT_EQ(box.icon, unsigned(c.older ? MB_ICONINFORMATION : MB_ICONSTOP));
            EXPECT_EQ(box.defaultButton, c.older ? IDYES : IDNO);
        }
        EXPECT_EQ(f.Call().answers[0].value, c.value) << int(c.flags);
        EXPECT_EQ(f.Call().answers[0].result, c.result);
    }
}

TEST(ZipExtract, DialogCancelButtonStopsLaterEvents)
{
    Fixture f;
    f.zip->ShowProgressDialog = true;
    TProgressForm* seen = nullptr;
    f.zip->OnZEDBeginFileEvent = [&](TObject*, const std::string& n, int64_t, int64_t, int64_t) {
        // Kept just to show that a form existed during the call; it must not be used afterwards,
        // as the form is gone by then.
        seen = f.zip->ProgressForm;
        f.events.push_back({"begin", n});
        // The user clicks Cancel while the callback lets messages through.
        scripted::PostAction([&] { f.zip->ProgressForm->CancelButton->Click(); });
    };
    // Answer indexes follow the steps: 1 is the begin of "a", 2 its progress, 3 the begin of "b",
    // 4 the end of the batch.
    f.Run({{6, 100, 0, ""}, {1, 10, 0, "a"}, {2, 10, 0, ""}, {1, 10, 0, "b"}, {3, 0, 0, ""}});
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(f.events.size(), 1u);
    const auto& answers = f.Call().answers;
    // The click came in the message pass of the begin call, whose result was
    // fixed already: it takes effect from the next call on.
    EXPECT_EQ(answers[1].result, 0);
    EXPECT_EQ(answers[2].result, -1);
    EXPECT_EQ(answers[4].result, -1);
    EXPECT_TRUE(f.zip->CancelRequested);
    EXPECT_EQ(f.zip->ProgressForm, nullptr); // destroyed after the call
}

TEST(ZipExtract, ProgressDialogLayout)
{
    Fixture f;
    // Built without Extract, to look at it at rest. It is declared after the fixture, so it goes
    // before the component that it reports its Cancel to.
    TProgressForm form(f.zip.get());
    EXPECT_EQ(form.Caption(), "Launcher helper");
    EXPECT_EQ(form.ClientWidth(), 300);
    EXPECT_EQ(form.ClientHeight(), 100);
    EXPECT_EQ(form.FormStyle(), fsStayOnTop);
    EXPECT_EQ(form.BorderStyle(), bsDialog);
    EXPECT_EQ(form.MessageLabel->Caption(), "wait ...");
    EXPECT_EQ(form.MessageLabel->Left(), 10);
    EXPECT_EQ(form.MessageLabel->Top(), 15);
    EXPECT_EQ(form.ProgressBar->Left(), 10);
    EXPECT_EQ(form.ProgressBar->Top(), 35);
    EXPECT_EQ(form.CancelButton->Caption(), "&Cancel");
    EXPECT_TRUE(form.CancelButton->Default());
    EXPECT_EQ(form.CancelButton->Top(), 60);
    EXPECT_EQ(form.CancelButton->Left(), (300 - form.CancelButton->Width()) / 2);
    // A text far wider than the form; a label that sized itself to it would spoil the layout.
    form.SetMessageText(std::string(400, 'n'));
    EXPECT_EQ(form.MessageLabel->Left(), 10); // fixed width: it stays
    form.Show();
    ASSERT_TRUE(scripted::FormVisible(form));
    // Pressing Enter is pressing the default button.
    form.DefaultButton()->Click();
    EXPECT_TRUE(f.zip->CancelRequested);
    // Cancel hides the form at once, while the batch still has to learn of it at its next report.
    EXPECT_FALSE(scripted::FormVisible(form));
}

// Action 4 carries a trace text. Each text becomes a line ending in CR LF, and the empty one
// leaves no blank line: four reports, three lines.
TEST(ZipExtract, TraceFileLines)
{
    Fixture f;
    f.zip->TraceEnabled = true;
    f.Run({{4, 0, 0, "first"}, {4, 0, 0, ""}, {4, 0, 0, "second"}, {4, 0, 0, "third"}});
    const std::string exe = testutil::ProgramPath();
    ASSERT_FALSE(exe.empty());
    // The trace is named after the running program: its path with the extension replaced by
    // ".trace".
    const std::string trace = ChangeFileExt(exe, ".trace");
    EXPECT_EQ(testzip::ReadFile(trace), "first\r\nsecond\r\nthird\r\n");
    // Closed when Extract returns, so the file is complete and can be read.
    EXPECT_EQ(f.zip->TraceStream, nullptr);
    // Recreated empty by the next Extract.
    f.Run({});
    EXPECT_EQ(testzip::ReadFile(trace), "");
    // The file lies beside the program and not in the temp folder, so the test has to remove it.
    std::remove(trace.c_str());
}

TEST(ZipExtract, RealLibraryUnderTheLaunchersFlags)
{
    TempDir t;
    // Noise that deflate can't shrink, beside a short text; both files are
    // there already with other contents.
    std::mt19937 noise(20250101);
    // The seed is fixed, so each run gets the same bytes.
    std::string random(300000, '\0');
    for (char& c : random)
        c = char(noise());
    testzip::Archive a;
    a.entries = {testzip::File("a.txt", "hello"), testzip::File("sub/", ""), testzip::File("sub/r.bin", random)};
    // Method 8 is deflate. The folder entry between the two files has no data to compress.
    a.entries[0].method = a.entries[2].method = 8;
    // The upper 16 bits hold the Unix mode; octal 040755 is a directory with rwxr-xr-x.
    a.entries[1].externalAttributes = 040755u << 16;
    testzip::WriteFile(t / "real.zip", testzip::Build(a));
    std::filesystem::create_directories(t / "out/sub");
    testzip::WriteFile(t / "out/a.txt", "old");
    testzip::WriteFile(t / "out/sub/r.bin", "old");
    TZip zip(nullptr);
    zip.SetArchivePath(t / "real.zip");
    zip.DllDirectory = REAL_UNZDLL_DIR;
    zip.ExtractDir = t / "out";
    // With no flags set, existing files are overwritten without a question.
    zip.ExtractFlags = 0;
    zip.ShowProgressDialog = false;
    int begins = 0, ends = 0;
    int64_t bytes = 0;
    zip.OnZEDBeginFileEvent = [&](TObject*, const std::string&, int64_t, int64_t, int64_t) { ++begins; };
    // Progress gives increments, so their sum has to come to the total.
    zip.OnZEDProgressEvent = [&](TObject*, const std::string&, int64_t done, int64_t) { bytes += done; };
    zip.OnZEDEndBatchEvent = [&](TObject*, int64_t skipped, int64_t count, int64_t total) {
        ++ends;
        EXPECT_EQ(skipped, 0);
        // Two files: the folder entry "sub/" is not counted.
        EXPECT_EQ(count, 2);
        // 5 bytes of "hello" and 300000 of noise.
        EXPECT_EQ(total, 300005);
    };
    scripted::ClearBoxes();
    EXPECT_EQ(zip.Extract(), 2);
    EXPECT_TRUE(scripted::Boxes().empty()); // overwritten without a question
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(bytes, 300005);
    EXPECT_EQ(testzip::ReadFile(t / "out/a.txt"), "hello");
    EXPECT_EQ(testzip::ReadFile(t / "out/sub/r.bin"), random);
    ChDir("/");
}

namespace {

// Appends the low `bytes` bytes, lowest first, as zip files store numbers: Put(out, 0x04034b50, 4)
// gives 50 4B 03 04, "PK" and two more. Higher bits are dropped, and `bytes` may be 8 at most, as
// a shift by 64 is undefined.
void Put(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
}

// A stored zip64 entry of `size` zero bytes, as a sparse file: the data are
// a hole.  Its CRC is not right; the test stops before it matters.
void WriteSparseZip64(const std::string& path, const std::string& name, uint64_t size)
{
    std::string local;
    Put(local, 0x04034b50, 4);
    Put(local, 45, 2), Put(local, 0, 2), Put(local, 0, 2), Put(local, 0, 4), Put(local, 0, 4);
    // Both 32-bit sizes saturated: the real ones are in the zip64 extra field.
    Put(local, 0xFFFFFFFF, 4), Put(local, 0xFFFFFFFF, 4);
    // 20 bytes of extra field: 4 for its id and length, 16 for the two 64-bit sizes.
    Put(local, name.size(), 2), Put(local, 20, 2);
    local += name;
    Put(local, 1, 2), Put(local, 16, 2), Put(local, size, 8), Put(local, size, 8);
    // The directory follows the header and the data, so it lies beyond what 32 bits can address.
    const uint64_t cdOffset = local.size() + size;
    std::string central;
    Put(central, 0x02014b50, 4);
    Put(central, 45, 2), Put(central, 45, 2), Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 4);
    Put(central, 0, 4), Put(central, 0xFFFFFFFF, 4), Put(central, 0xFFFFFFFF, 4);
    Put(central, name.size(), 2), Put(central, 28, 2), Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 2);
    Put(central, 0, 4), Put(central, 0, 4);
    central += name;
    // 28 bytes again with a 4-byte head: two sizes and the local header's offset, 8 bytes each.
    Put(central, 1, 2), Put(central, 24, 2), Put(central, size, 8), Put(central, size, 8), Put(central, 0, 8);
    std::string end;
    // 44 is the record's 56 bytes without its signature and this length field, 4 + 8.
    Put(end, 0x06064b50, 4), Put(end, 44, 8), Put(end, 45, 2), Put(end, 45, 2), Put(end, 0, 4), Put(end, 0, 4);
    Put(end, 1, 8), Put(end, 1, 8), Put(end, central.size(), 8), Put(end, cdOffset, 8);
    // The locator points at the zip64 end record, which comes right after the directory.
    Put(end, 0x07064b50, 4), Put(end, 0, 4), Put(end, cdOffset + central.size(), 8), Put(end, 1, 4);
    Put(end, 0x06054b50, 4), Put(end, 0, 2), Put(end, 0, 2), Put(end, 1, 2), Put(end, 1, 2);
    // The directory's size fits in 32 bits, its offset does not and is saturated.
    Put(end, central.size(), 4), Put(end, 0xFFFFFFFF, 4), Put(end, 0, 2);
    // Lengthening the file leaves a hole where the data would be.
    testzip::WriteFile(path, local);
    std::filesystem::resize_file(path, cdOffset);
    // Appending puts the directory exactly at cdOffset. The temporary stream is closed at the end
    // of the statement, so the size checked next is final.
    std::ofstream(path, std::ios::binary | std::ios::app) << central << end;
    // An ASSERT leaves this function alone, which must return void for it; the calling test goes
    // on.
    ASSERT_EQ(std::filesystem::file_size(path), cdOffset + central.size() + end.size());
}

} // namespace

TEST(ZipExtract, SizesOf4GiBAndMoreNeverOvershootTheBar)
{
    TempDir t;
    // 5 GiB, 5368709120 bytes. The cast comes before the shift, which would overflow an int.
    const uint64_t size = uint64_t(5) << 30;
    WriteSparseZip64(t / "big.zip", "big.bin", size);
    TZip zip(nullptr);
    zip.SetArchivePath(t / "big.zip");
    ASSERT_EQ(zip.UncompressedSize(), int64_t(size));
    zip.DllDirectory = REAL_UNZDLL_DIR;
    zip.ExtractDir = t / "out";
    zip.ExtractFlags = 0;
    zip.ShowProgressDialog = true;
    int64_t begun = 0, total = 0;
    // Values that fail the checks below if no progress event comes.
    int position = -1, max = 0;
    zip.OnZEDBeginFileEvent = [&](TObject*, const std::string&, int64_t fileSize, int64_t, int64_t batchTotal) {
        begun = fileSize;
        total = batchTotal;
    };
    zip.OnZEDProgressEvent = [&](TObject*, const std::string&, int64_t, int64_t) {
        position = zip.ProgressForm->ProgressBar->Position();
        max = zip.ProgressForm->ProgressBar->Max();
        // Set from the handler, this has the effect of the Cancel button from the next report on.
        zip.CancelRequested = true; // a few MiB are enough
    };
    std::filesystem::create_directory(t / "out");
    zip.Extract();
    // 5368709120 does not fit in the 32-bit word of the begin report, which gives 4294967295.
    EXPECT_EQ(begun, 0xFFFFFFFFll);  // the report's word saturates
    EXPECT_EQ(total, int64_t(size)); // the total comes from the directory
    EXPECT_EQ(zip.BatchTotalBytes, int64_t(size));
    EXPECT_EQ(max, 65535);
    EXPECT_GE(position, 0);
    // The scale is 65535 / 5368709120, about 12.8 steps for a MiB, so 100 steps stand for nearly 8
    // MiB.
    EXPECT_LT(position, 100); // a few MiB of 5 GiB, not a quarter of the bar
    // The cancelled file leaves nothing behind in the target folder.
    EXPECT_EQ(testutil::Listing(t / "out"), std::vector<std::string>{});
    ChDir("/");
}
