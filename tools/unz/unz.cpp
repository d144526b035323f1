// unz: extracts, lists or tests a zip archive through the unzip library,
// exactly as the zip component does (the library is loaded at run time).
// kHelp below lists the options and exit statuses.
//
// The command line is unzip's (args.h reads it).  -o overwrites existing
// files, -n never does; otherwise each is asked on the terminal.  The
// password comes from -P, else it is asked on the terminal.  Without a terminal on stdin nothing is asked: existing files
// are kept and no password is tried, said once, and the exit status tells
// that not everything was extracted.  A damaged entry is not kept.  Control characters in names and
// messages are shown as \xHH.  SIGINT, SIGTERM and SIGHUP stop the run, on
// Windows Ctrl+C, Ctrl+Break and closing the console (the file being
// written is dropped, an older file of its name stays as it was).
//
// When several failures apply, the first of 80, 50, 9, 3, 82, 81, 1 wins.
#include "args.h"
#include "console.h"
#include "listing.h"
#include "unz_text.h"
#include "unzdll.h"
#include "winapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

enum Exit {
    kOk = 0,
    kNotAll = 1,
    kNoLibrary = 2,
    kInvalid = 3,
    kNoArchive = 9,
    kUsage = 10,
    kNoMatch = 11,
    kDiskFull = 50,
    kCancelled = 80,
    kUnsupported = 81,
    kPassword = 82
};

// Failures, the most fitting first: when several happen, the first wins.
constexpr int kRank[] = {kCancelled, kDiskFull, kNoArchive, kInvalid, kPassword, kUnsupported, kNotAll};

// The more fitting of two exit statuses.
int Graver(int a, int b)
{
    const auto rank = [](int c) { return std::find(std::begin(kRank), std::end(kRank), c) - std::begin(kRank); };
    return b != kOk && (a == kOk || rank(b) < rank(a)) ? b : a;
}

constexpr char kVersion[] = "2.0";

constexpr char kHelp[] = "usage: unz [OPTIONS] ARCHIVE [NAME...] [-x NAME...] [-d DEST]\n"
                         "\n"
                         "Extracts the entries of ARCHIVE, as the unzip command does and with its\n"
                         "options: all of them, or those NAMEs select, into the current folder or DEST\n"
                         "(made when missing).  A NAME is an entry's name or a pattern: '*' any\n"
                         "characters ('/' too), '?' any one, [abc] [a-z] one of a class, [!x] [^x] one\n"
                         "not in it.  Options may come anywhere, and be grouped (-qo).  An ARCHIVE that\n"
                         "is not found is tried again with \".zip\" added.  ARCHIVE \"-\" reads the archive\n"
                         "from standard input (a pipe: curl -s URL | unz - -d out); its questions are\n"
                         "then asked on the terminal itself, and -c can't be used.\n"
                         "\n"
                         "  -d DEST      extract into DEST instead of the current folder\n"
                         "  -x NAME...   leave out the entries these name (up to the next option)\n"
                         "  -l           list the entries: size, date, time, name, and a total\n"
                         "  -v           list them as unzip -v does: with method, packed size, ratio and\n"
                         "               CRC (-v alone, with no ARCHIVE: the versions, as --version)\n"
                         "  -Z1          (first) the entries' names alone, one a line\n"
                         "  -t           test every entry (CRC, AES authentication); nothing is written\n"
                         "  -p           write the entries' bytes to standard output, raw, and nothing\n"
                         "               else (messages go to standard error)\n"
                         "  -c           the same, each entry after a line naming it, as unzip -c\n"
                         "               (-p and -c check each entry as it goes: a damaged one is told\n"
                         "               on standard error after its bytes went out, and the exit\n"
                         "               status says so)\n"
                         "  -o           overwrite existing files without asking\n"
                         "  -n           never overwrite existing files\n"
                         "               (neither: asked on the terminal; without one, they are kept)\n"
                         "  -u           update: extract new files, and replace those older than their\n"
                         "               entry (newer ones are kept without asking)\n"
                         "  -f           freshen: replace only files that exist and are older than\n"
                         "               their entry; make no new files or folders\n"
                         "  -j           junk paths: every file straight into DEST, without folders; two\n"
                         "               of one name meet as an existing file does (-o, -n, asked); a\n"
                         "               link that would then point outside DEST is not made\n"
                         "  -P PASSWORD  the password of encrypted entries (else asked on the terminal;\n"
                         "               an empty answer, or no terminal, skips the entries that need it)\n"
                         "  -q, -qq      quiet: no progress line, summary or \"Archive:\" line (-qq: no\n"
                         "               listing heading or total either); errors are still shown\n"
                         "  --no-split   decode each entry on one core (bzip2 and xz blocks, deflate\n"
                         "               halves); other entries still decode on the other cores\n"
                         "  --one-core   decode everything on one core, with no other thread\n"
                         "  --           the arguments that follow are no options\n"
                         "  -h, --help   this help\n"
                         "  --version    unz's version and the unzip library's\n"
                         "\n"
                         "Older unz took DEST as the second argument, the password after -p and -v for\n"
                         "naming each file.  Now, as for unzip, DEST comes with -d, -p writes to standard\n"
                         "output, the password comes with -P and -v lists.  A command line of the old\n"
                         "form is refused, or its unmatched DEST noted, never read anew in silence.\n"
                         "\n"
                         "On a terminal a progress line shows while extracting, and a summary at the end.\n"
                         "\n"
                         "Exit status:\n"
                         "   0  every selected entry was extracted (or listed, tested sound, or written\n"
                         "      out); files kept by -n, -u, -f or a \"no\" count as done\n"
                         "   1  some entry was not extracted for another reason (damaged, refused,\n"
                         "      unwritable, DEST unusable), or failed the test\n"
                         "   2  the unzip library can't be loaded\n"
                         "   3  the archive is not valid\n"
                         "   9  the archive can't be opened\n"
                         "  10  bad usage\n"
                         "  11  a NAME matched no entry, or every entry the NAMEs match is excluded\n"
                         "      (an -x NAME that matches none is only said)\n"
                         "  50  the disk is full\n"
                         "  80  cancelled or interrupted\n"
                         "  81  a method or encryption the library can't read\n"
                         "  82  a wrong or missing password\n"
                         "When several apply, the first of 80, 50, 9, 3, 82, 81, 1 wins.\n";

constexpr char kUsageLine[] = "usage: unz [OPTIONS] ARCHIVE [NAME...] [-x NAME...] [-d DEST]\n";

using args::Mode;
using args::Only;
using args::Options;
using args::Overwrite;

// The one line that shows how far the run is, on a terminal, redrawn in
// place; cleared before anything else is written to stderr.
class ProgressLine {
public:
    explicit ProgressLine(bool on) : on_(on), columns_(on ? console::ErrColumns() : 0) {}

    void Totals(uint64_t files, uint64_t bytes)
    {
        files_ = files;
        bytes_ = bytes;
    }
    void Begin(const std::string& name)
    {
        ++done_;
        name_ = name;
        Draw();
    }
    void Add(uint64_t n)
    {
        bytesDone_ += n;
        Draw();
    }
    void Clear()
    {
        if (shown_.empty())
            return;
        std::fprintf(stderr, "\r%*s\r", int(shown_.size()), "");
        shown_.clear();
    }

private:
    void Draw()
    {
        if (!on_)
            return;
        // A total of 0xFFFFFFFF is saturated: the files done tell then.
        const bool byBytes = bytes_ > 0 && bytes_ < 0xFFFFFFFFu;
        const uint64_t percent = byBytes  ? std::min<uint64_t>(100, bytesDone_ * 100 / bytes_)
                                 : files_ ? (done_ - 1) * 100 / files_
                                          : 0;
        char head[64];
        std::snprintf(head, sizeof head, "%3u%%  %llu/%llu  ", unsigned(percent),
                      static_cast<unsigned long long>(done_), static_cast<unsigned long long>(files_));
        // The name's end tells most; the last column stays free so that no
        // terminal wraps.
        const size_t room =
            size_t(std::max(columns_ - 1, 0)) > std::strlen(head) ? size_t(columns_ - 1) - std::strlen(head) : 0;
        std::string name = name_;
        if (name.size() > room)
            name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : std::string();
        std::string line = head + name;
        line.resize(std::min(line.size(), size_t(std::max(columns_ - 1, 0))));
        if (line == shown_)
            return;
        const int pad = int(shown_.size() > line.size() ? shown_.size() - line.size() : 0);
        std::fprintf(stderr, "\r%s%*s", line.c_str(), pad, "");
        std::fflush(stderr);
        shown_ = line;
    }

    const bool on_;
    const int columns_;
    uint64_t files_ = 0, bytes_ = 0, done_ = 0, bytesDone_ = 0;
    std::string name_, shown_;
};

// The bytes of the files put in place, for the summary.  A file's bytes
// count once the next file begins or the run ends, unless it was reported
// skipped; a file the run stopped in was dropped, which the library's
// count of placed files tells.
class WrittenBytes {
public:
    void Begin(const std::string& name)
    {
        Settle();
        name_ = name;
        open_ = true;
    }
    void Add(uint64_t n) { current_ += n; }
    void Skipped(const std::string& name)
    {
        if (open_ && name == name_) {
            open_ = false;
            current_ = 0;
        }
    }
    uint64_t Total(int32_t placed) const
    {
        const bool lastPlaced = open_ && placed >= 0 && settledFiles_ < uint64_t(placed);
        return settled_ + (lastPlaced ? current_ : 0);
    }

private:
    void Settle()
    {
        if (open_) {
            settled_ += current_;
            ++settledFiles_;
        }
        open_ = false;
        current_ = 0;
    }

    std::string name_;
    bool open_ = false; // a file began and was not reported skipped
    uint64_t current_ = 0, settled_ = 0, settledFiles_ = 0;
};

// -c: the line naming each entry before its bytes, and each folder entry
// (which has none) in its place, as unzip -c shows them: a name line, the
// bytes, an empty line.  The entries come from a listing run first, in the
// archive's order.
class ShownNames {
public:
    explicit ShownNames(std::vector<listing::Entry> entries) : entries_(std::move(entries)) {}

    void Begin(const std::string& name)
    {
        End();
        for (; next_ < entries_.size(); ++next_) {
            const listing::Entry& e = entries_[next_];
            if (e.name == name) {
                Say(e);
                open_ = true;
                ++next_;
                return;
            }
            SayFolder(e);
        }
    }
    void Finish()
    {
        End();
        for (; next_ < entries_.size(); ++next_)
            SayFolder(entries_[next_]);
    }

private:
    static void Say(const listing::Entry& e)
    {
        std::printf("%11s: %-22s  \n", listing::Verb(e.method), UnzEscapeControls(e.name).c_str());
    }
    static void SayFolder(const listing::Entry& e)
    {
        if (!(e.flags & UNZ_LIST_FOLDER))
            return; // skipped before it began: the library said why
        Say(e);
        std::fputs("\n", stdout);
    }
    void End()
    {
        if (open_)
            std::fputs("\n", stdout);
        open_ = false;
    }

    const std::vector<listing::Entry> entries_;
    size_t next_ = 0;
    bool open_ = false; // an entry's bytes are being written
};

// What is said once per run: why a question was not asked.
enum class Unasked { Overwrite, Password };

struct Run {
    Options opt;
    std::unique_ptr<ProgressLine> progress;
    std::unique_ptr<listing::Table> table; // -l, -v
    std::unique_ptr<ShownNames> shown;     // -c
    TUnzOutcome reports = UnzNewOutcome(); // what the library reported, folded
    bool unmatched = false;                // a name matched no entry
    bool firstUnmatched = false;           // the first NAME did: perhaps a DEST of old
    size_t namesExcluded = 0;              // names whose entries were all excluded
    bool noMorePasswords = false;          // an empty answer: skip what needs one
    bool askedPassword = false;            // the last password came from the user
    bool canAsk = false;                   // stdin is a terminal
    bool toldUnasked[2] = {};              // by Unasked: the reason was said
    uint64_t bytes = 0;                    // their bytes, as progress reports count them
    WrittenBytes written;
    int status = kOk; // unz's own failures so far (cancelled, a question not asked)

    // Selected, as action 5 counts them; none before it came.
    uint64_t Files() const { return reports.Selected > 0 ? uint64_t(reports.Selected) : 0; }
    void Note(int code) { status = Graver(status, code); }
};

Run* gRun = nullptr; // for Error and Ask, which clear the progress line

void Error(const std::string& line)
{
    if (gRun && gRun->progress)
        gRun->progress->Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string Ask(const std::string& prompt, bool hidden)
{
    if (gRun && gRun->progress)
        gRun->progress->Clear();
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    console::NoEcho quiet(hidden);
    const std::string line = console::ReadLine();
    // The typed newline was not echoed, or never came.
    if (quiet.Active() || console::Interrupted())
        std::fputs("\n", stderr);
    return line;
}

// Without a terminal the safe answer is taken; the first time, it is said.
void TellUnasked(Run& run, Unasked what)
{
    bool& told = run.toldUnasked[int(what)];
    if (told)
        return;
    told = true;
    Error(what == Unasked::Overwrite
              ? "unz: no terminal to ask on: existing files are kept (give -o or -n)"
              : "unz: no terminal to ask on: entries that need a password are skipped (give it with -P)");
}

struct SkipKind {
    uint32_t reason;
    int status; // what it makes of the exit status
};

constexpr SkipKind kSkips[] = {
    {UNZ_SKIP_UNSAFE_NAME, kNotAll},
    {UNZ_SKIP_UNSUPPORTED, kUnsupported},
    {UNZ_SKIP_NO_PASSWORD, kPassword},
    {UNZ_SKIP_DAMAGED, kNotAll},
    {UNZ_SKIP_EXISTS, kOk}, // the user's own choice
    {UNZ_SKIP_WRITE_ERROR, kNotAll},
    {UNZ_SKIP_OVERLAP, kNotAll},
    {UNZ_SKIP_DISK_FULL, kDiskFull},
    {UNZ_SKIP_WRONG_PASSWORD, kPassword},
    {UNZ_SKIP_NOT_PRESENT, kOk}, // -f: nothing to freshen
};

int SkipStatus(uint32_t reason)
{
    for (const SkipKind& k : kSkips)
        if (k.reason == reason)
            return k.status;
    return kNotAll;
}

// A message's class, numbered as exit codes are, made one of ours.
int MessageStatus(uint32_t kind)
{
    switch (kind) {
    case UNZ_MSG_INFO:
    case UNZ_MSG_WARNING: return kOk; // a skip report follows when a file is lost
    case UNZ_MSG_INVALID_ARCHIVE: return kInvalid;
    case UNZ_MSG_NO_ARCHIVE: return kNoArchive;
    case UNZ_MSG_DISK_FULL: return kDiskFull;
    default: return kNotAll; // an error: something was not extracted
    }
}

// The answer to "replace this existing file?".
enum class Reply { Replace, Keep, Cancel };

// `older`: the file is older than its entry (action 10's bit 0).
Reply ReplyToOverwrite(Run& run, const std::string& name, bool older)
{
    // -u and -f keep a file as new as its entry, unasked, as unzip does.
    if (run.opt.only != Only::All && !older)
        return Reply::Keep;
    switch (run.opt.overwrite) {
    case Overwrite::All: return Reply::Replace;
    case Overwrite::None: return Reply::Keep;
    case Overwrite::Ask: break;
    }
    if (!run.canAsk) {
        TellUnasked(run, Unasked::Overwrite);
        run.Note(kNotAll); // kept, but nobody chose to
        return Reply::Keep;
    }
    while (!console::Interrupted()) {
        const std::string a = Ask("replace " + name + "? [y]es, [n]o, [A]ll, [N]one, [c]ancel: ", false);
        if (a == "y" || a == "yes")
            return Reply::Replace;
        if (a == "n" || a == "no" || a.empty())
            return Reply::Keep;
        if (a == "A" || a == "N") {
            run.opt.overwrite = a == "A" ? Overwrite::All : Overwrite::None;
            return ReplyToOverwrite(run, name, older);
        }
        if (a == "c") {
            run.Note(kCancelled);
            return Reply::Cancel;
        }
    }
    return Reply::Keep; // the stop ends the run
}

void Unmatched(Run& run, const TUnzCallbackRecord* r, const std::string& text)
{
    // A name whose entries are all excluded did match; when every name
    // is, the run selected nothing (exit 11).
    if (r->FlagWord == UNZ_UNMATCHED_EXCLUDED) {
        ++run.namesExcluded;
        Error("unz: " + text + " is also excluded");
        return;
    }
    // As for unzip, an exclusion that names nothing is only said.
    const bool exclusion = r->FlagWord == UNZ_UNMATCHED_EXCLUSION;
    run.unmatched = run.unmatched || !exclusion;
    if (!exclusion && !run.opt.specs.empty() && UnzEscapeControls(run.opt.specs.front()) == text)
        run.firstUnmatched = true;
    Error(std::string(exclusion ? "caution: excluded filename not matched:  " : "caution: filename not matched:  ") +
          text);
}

void ListEntry(Run& run, const TUnzCallbackRecord* r, const std::string& text)
{
    listing::Entry e;
    if (!listing::Read(text, r->ValueWord, r->FlagWord, e))
        return;
    if (run.opt.mode == Mode::Names)
        std::printf("%s\n", e.name.c_str());
    else if (run.table)
        run.table->Row(e);
}

std::string Password(Run& run, const TUnzCallbackRecord* r, const std::string& text)
{
    const Options& o = run.opt;
    if (o.havePassword && r->ValueWord == 3)
        return o.password;
    if (o.havePassword || run.noMorePasswords)
        return {};
    if (!run.canAsk) {
        TellUnasked(run, Unasked::Password);
        run.noMorePasswords = true;
        return {};
    }
    // The library asks again only when the last answer was wrong.
    if (run.askedPassword && r->ValueWord < 3)
        Error("incorrect password");
    std::string pw = Ask("password for " + text + " (empty: skip): ", true);
    run.askedPassword = true;
    run.noMorePasswords = pw.empty();
    return pw;
}

// Shows, asks and answers what one report calls for; its result goes back
// to the library.
int32_t Handle(Run& run, TUnzCallbackRecord* r)
{
    if (r->ActionCode == UNZ_ACTION_DATA) {
        std::fwrite(r->TextBuffer, 1, std::min<size_t>(r->ValueWord, sizeof r->TextBuffer), stdout);
        return console::Interrupted() ? -1 : 0;
    }
    const std::string text = UnzEscapeControls({r->TextBuffer, strnlen(r->TextBuffer, sizeof r->TextBuffer)});
    switch (r->ActionCode) {
    case UNZ_ACTION_BYTE_COUNT:
        run.bytes = r->ValueWord;
        if (run.progress)
            run.progress->Totals(run.Files(), run.bytes);
        break;
    case UNZ_ACTION_BEGIN_FILE:
        if (run.shown)
            run.shown->Begin(std::string(r->TextBuffer, strnlen(r->TextBuffer, sizeof r->TextBuffer)));
        if (run.progress)
            run.progress->Begin(text);
        run.written.Begin(text);
        break;
    case UNZ_ACTION_PROGRESS:
        if (run.progress)
            run.progress->Add(r->ValueWord);
        run.written.Add(r->ValueWord);
        break;
    case UNZ_ACTION_LIST_ENTRY: ListEntry(run, r, text); break;
    case UNZ_ACTION_UNMATCHED: Unmatched(run, r, text); break;
    case UNZ_ACTION_MESSAGE:
        if (r->ValueWord != UNZ_MSG_INFO)
            Error("unz: " + text);
        break;
    case UNZ_ACTION_SKIPPED: run.written.Skipped(text); break;
    case UNZ_ACTION_PASSWORD: {
        const std::string pw = Password(run, r, text);
        r->FlagWord = pw.empty() ? 0 : 1;
        UnzSetText(r, pw.data(), pw.size());
        break;
    }
    case UNZ_ACTION_CRC_ERROR:
        // Not kept; the library's skip message is its one line on stderr.
        r->FlagWord = 0;
        break;
    case UNZ_ACTION_OVERWRITE: {
        const Reply reply = ReplyToOverwrite(run, text, (r->FlagWord & 1) != 0);
        if (reply == Reply::Cancel)
            return -1;
        r->ValueWord = reply == Reply::Replace ? 1 : 0;
        break;
    }
    default: break;
    }
    return console::Interrupted() ? -1 : 0;
}

int32_t UNZ_CALL Callback(TUnzCallbackRecord* r)
{
    Run& run = *static_cast<Run*>(r->CallerRef);
    const int32_t result = Handle(run, r);
    UnzFoldReport(&run.reports, r, result);
    return result;
}

// The listing run before -c: the entries alone, nothing said.
int32_t UNZ_CALL CollectEntry(TUnzCallbackRecord* r)
{
    auto& entries = *static_cast<std::vector<listing::Entry>*>(r->CallerRef);
    listing::Entry e;
    if (r->ActionCode == UNZ_ACTION_LIST_ENTRY &&
        listing::Read({r->TextBuffer, strnlen(r->TextBuffer, sizeof r->TextBuffer)}, r->ValueWord, r->FlagWord, e))
        entries.push_back(std::move(e));
    return 0;
}

// What the reports make of the exit status: the gravest message, and every
// reason files were skipped for.
int ReportsStatus(const TUnzOutcome& reports)
{
    int status = MessageStatus(reports.WorstMessage);
    for (uint32_t reason = 0; reason < UNZ_SKIP_SLOTS; ++reason)
        if (reports.SkippedFor[reason] > 0)
            status = Graver(status, SkipStatus(reason));
    return status;
}

bool Listing(Mode mode)
{
    return mode == Mode::List || mode == Mode::Verbose || mode == Mode::Names;
}

// 0 only for a finished batch that put every selected file in place (or
// listed, tested or wrote it out), but those the user chose to keep (-n, a
// "no", -u, -f).
int ExitStatus(const Run& run)
{
    const TUnzOutcome& reports = run.reports;
    const int status = Graver(run.status, ReportsStatus(reports));
    if (status != kOk)
        return status;
    if (!reports.Ended)
        return kNotAll;
    // A name that selects only folders selected something, as for unzip.
    if (run.unmatched || (run.namesExcluded > 0 && run.namesExcluded == run.opt.specs.size()))
        return kNoMatch;
    if (Listing(run.opt.mode))
        return kOk;
    const int64_t kept = reports.SkippedFor[UNZ_SKIP_EXISTS] + reports.SkippedFor[UNZ_SKIP_NOT_PRESENT];
    return reports.Extracted >= 0 && uint64_t(reports.Extracted) + uint64_t(kept) == run.Files() ? kOk : kNotAll;
}

struct FreeModule {
    void operator()(HMODULE m) const { FreeLibrary(m); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule>;

template <class F>
F Export(const Library& lib, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(lib.get(), name)));
}

int Usage(const std::string& why)
{
    std::fprintf(stderr, "unz: %s\n%sunz --help tells more.\n", why.c_str(), kUsageLine);
    return kUsage;
}

// A command line of the old form, where -p gave the password: the word
// after -p names nothing while a later argument does (the archive).  Never
// read anew, and the password is not repeated.
bool OldPasswordForm(const Options& o)
{
    if (!o.pipeFlag || o.mode != Mode::Pipe || console::Exists(o.archive) || console::Exists(o.archive + ".zip"))
        return false;
    return std::any_of(o.specs.begin(), o.specs.end(), [](const std::string& s) { return console::Exists(s); });
}

// As unzip does, "app" names app.zip when there is no "app".
std::string ArchivePath(const std::string& given)
{
    return !console::Exists(given) && console::Exists(given + ".zip") ? given + ".zip" : given;
}

// ---- Where the archive comes from ----

enum class ArchiveSource {
    File,  // named by ARCHIVE
    Stdin, // "-": read from standard input as it comes
};

ArchiveSource SourceOf(const std::string& archive)
{
    return archive == "-" ? ArchiveSource::Stdin : ArchiveSource::File;
}

int32_t UNZ_CALL ReadArchiveFromStdin(void*, void* buffer, uint32_t size)
{
    return console::ReadStdin(buffer, size);
}

// The library's batch on the archive: UnzDllExec for a file,
// UnzDllExecStream on standard input for "-".  Empty when the library
// lacks the entry point.
using Batch = std::function<int32_t(const TUnzCallRecord*)>;

Batch BatchFor(const Library& lib, ArchiveSource source)
{
    if (source == ArchiveSource::File) {
        const auto exec = Export<TUnzDllExec>(lib, "UnzDllExec");
        return exec ? Batch(exec) : Batch();
    }
    const auto stream = Export<TUnzDllExecStream>(lib, "UnzDllExecStream");
    if (!stream)
        return {};
    return [stream](const TUnzCallRecord* rec) {
        console::BinaryStdin();
        const TUnzStreamRecord from{sizeof(TUnzStreamRecord), nullptr, ReadArchiveFromStdin};
        return stream(rec, &from);
    };
}

std::string Bytes(uint64_t n)
{
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double v = double(n);
    size_t u = 0;
    while (v >= 1024 && u + 1 < std::size(units)) {
        v /= 1024;
        ++u;
    }
    char out[32];
    std::snprintf(out, sizeof out, u ? "%.1f %s" : "%.0f %s", v, units[u]);
    return out;
}

uint32_t OptionBits(const Options& o)
{
    uint32_t bits = UNZ_OPT_UNMATCHED | o.cores | (o.excludes.empty() ? 0 : UNZ_OPT_EXCLUDE);
    switch (o.mode) {
    case Mode::List:
    case Mode::Verbose:
    case Mode::Names: return bits | UNZ_OPT_LIST;
    case Mode::Test: return bits | UNZ_OPT_TEST;
    case Mode::Pipe:
    case Mode::Show: return bits | UNZ_OPT_TO_CALLER;
    case Mode::Extract: break;
    }
    if (o.junkPaths)
        bits |= UNZ_OPT_JUNK_PATHS;
    if (o.only == Only::Freshen)
        bits |= UNZ_OPT_FRESHEN;
    if (o.only != Only::All)
        bits |= UNZ_OPT_TWO_SECONDS;
    return bits;
}

// The entries -c names, listed by a run of their own.
std::vector<listing::Entry> ListForShow(TUnzDllExec exec, const TUnzCallRecord& rec)
{
    std::vector<listing::Entry> entries;
    TUnzCallRecord list = rec;
    list.CallerRef = &entries;
    list.CallbackProc = CollectEntry;
    list.Options = UNZ_OPT_LIST | (rec.Options & UNZ_OPT_EXCLUDE);
    exec(&list);
    return entries;
}

// Says how the run went, when someone watches.
void Summary(const Run& run, int32_t done, int status, bool terminal)
{
    const Options& o = run.opt;
    if (o.mode == Mode::Test && status != kOk) {
        std::fprintf(stderr, "At least one error was detected in %s.\n", UnzEscapeControls(o.archive).c_str());
    } else if (terminal && o.mode == Mode::Test) {
        std::fprintf(stderr, "No errors detected in compressed data of %s.\n", UnzEscapeControls(o.archive).c_str());
    } else if (terminal && o.mode == Mode::Extract) {
        std::fprintf(stderr, "unz: %d of %llu files extracted (%s)%s\n", int(done),
                     static_cast<unsigned long long>(run.Files()), Bytes(run.written.Total(done)).c_str(),
                     status == kOk ? "" : ", with errors");
    }
    // The old form named DEST second (and -v named the files): said
    // plainly, not read anew.
    if (run.firstUnmatched && (o.mode == Mode::Extract || o.mode == Mode::Verbose) && o.dest.empty())
        std::fprintf(stderr, "unz: note: %sDEST is given with -d now, as for unzip (unz -d %s %s)\n",
                     o.mode == Mode::Verbose ? "-v lists the entries now, as unzip -v; " : "",
                     UnzEscapeControls(o.specs.front()).c_str(), UnzEscapeControls(o.archive).c_str());
}

int Version(const Library& lib)
{
    const auto version = Export<TGetUnzDllVersion>(lib, "GetUnzDllVersion");
    if (!version) {
        std::fprintf(stderr, "unz: the unzip library has no GetUnzDllVersion\n");
        return kNoLibrary;
    }
    std::printf("UnzDll %u (%s)\n", unsigned(version()), console::kLibraryFile);
    return kOk;
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    gRun = &run;
    Options& o = run.opt;
    std::string why;
    const args::Parsed parsed = args::Parse(argc, argv, o, why);
    if (parsed == args::Parsed::Help) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (parsed == args::Parsed::Usage)
        return Usage(why);
    if (OldPasswordForm(o))
        return Usage("-p now writes the entries to standard output, as unzip's -p does; give the password with -P");

    const Library lib(LoadLibraryA("UnzDll.dll"));
    if (parsed == args::Parsed::Version)
        std::printf("unz %s\n", kVersion);
    if (!lib) {
        std::fprintf(stderr, "unz: cannot load the unzip library (%s)\n", console::kLibraryFile);
        return kNoLibrary;
    }
    if (parsed == args::Parsed::Version)
        return Version(lib);
    const auto exec = Export<TUnzDllExec>(lib, "UnzDllExec");
    const ArchiveSource source = SourceOf(o.archive);
    const Batch batch = BatchFor(lib, source);
    if (!exec || !batch) {
        std::fprintf(stderr, "unz: the unzip library has no %s\n", exec ? "UnzDllExecStream" : "UnzDllExec");
        return kNoLibrary;
    }

    if (source == ArchiveSource::File)
        o.archive = ArchivePath(o.archive);
    // Names first, then the exclusions, which the record counts from the end.
    std::vector<std::string> names = o.specs;
    names.insert(names.end(), o.excludes.begin(), o.excludes.end());
    const std::string base = o.mode == Mode::Extract ? console::AsFolder(o.dest) : std::string();
    std::vector<TUnzSpec> specs(names.size());
    for (size_t k = 0; k < specs.size(); ++k) {
        std::memset(&specs[k], 0, sizeof specs[k]);
        specs[k].Spec = names[k].c_str();
    }
    TUnzCallRecord rec = UnzNewCallRecord(&run, Callback);
    rec.Options = OptionBits(o);
    rec.ExcludeCount = uint32_t(o.excludes.size());
    rec.ArchiveName = o.archive.c_str();
    rec.BaseFolder = base.c_str();
    rec.PasswordText = o.havePassword ? o.password.c_str() : nullptr;
    rec.SpecCount = uint32_t(specs.size());
    rec.SpecArray = specs.empty() ? nullptr : specs.data();

    // The progress line only where someone watches it, and never beside
    // what goes to stdout.
    const bool terminal = o.quiet == 0 && console::ErrIsTerminal();
    if (source == ArchiveSource::Stdin)
        console::AskOnTerminal();
    run.canAsk = console::InIsTerminal();
    if (terminal && (o.mode == Mode::Extract || o.mode == Mode::Test))
        run.progress = std::make_unique<ProgressLine>(true);
    const bool named = o.quiet == 0 && (o.mode == Mode::List || o.mode == Mode::Verbose || o.mode == Mode::Show);
    if (named)
        std::printf("Archive:  %s\n", UnzEscapeControls(o.archive).c_str());
    if (o.mode == Mode::List || o.mode == Mode::Verbose) {
        run.table = std::make_unique<listing::Table>(
            o.mode == Mode::List ? listing::Style::Short : listing::Style::Verbose, o.quiet);
        run.table->Heading();
    }
    if (o.mode == Mode::Pipe || o.mode == Mode::Show)
        console::BinaryStdout();
    if (o.mode == Mode::Show && o.quiet == 0)
        run.shown = std::make_unique<ShownNames>(ListForShow(exec, rec));
    console::CatchStops();
    console::AllowMostOpenFiles();
    const int32_t done = batch(&rec);
    run.reports.Extracted = done;
    if (run.progress)
        run.progress->Clear();
    if (run.shown)
        run.shown->Finish();
    if (run.table)
        run.table->Total(done);
    std::fflush(stdout);

    if (console::Interrupted()) {
        std::fprintf(stderr, "unz: interrupted\n");
        run.Note(kCancelled);
    }
    const int status = ExitStatus(run);
    Summary(run, done, status, terminal);
    return status;
}
