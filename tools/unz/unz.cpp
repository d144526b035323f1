// unz: extracts, lists or tests a zip archive through the unzip library,
// exactly as the zip component does (the library is loaded at run time).
// kHelp below lists the options and exit statuses.
//
// -o overwrites existing files, -n never does; otherwise each is asked on
// the terminal.  The password comes from -p, else it is asked on the
// terminal.  Without a terminal on stdin nothing is asked: existing files
// are kept and no password is tried, said once, and the exit status tells
// that not everything was extracted.  A damaged entry is not kept.  Control characters in names and
// messages are shown as \xHH.  SIGINT, SIGTERM and SIGHUP stop the run, on
// Windows Ctrl+C, Ctrl+Break and closing the console (the file being
// written is dropped, an older file of its name stays as it was).
//
// When several failures apply, the first of 80, 50, 9, 3, 82, 81, 1 wins.
#include "console.h"
#include "unz_text.h"
#include "unzdll.h"
#include "winapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

constexpr char kVersion[] = "1.1";

constexpr char kHelp[] = "usage: unz [OPTIONS] ARCHIVE DEST [NAME...] [-x NAME...]\n"
                         "       unz -l|-t [OPTIONS] ARCHIVE [NAME...] [-x NAME...]\n"
                         "\n"
                         "Extracts the entries of ARCHIVE into the folder DEST (made when missing): all\n"
                         "of them, or those NAMEs select.  A NAME is an entry's name or a pattern: '*'\n"
                         "any characters ('/' too), '?' any one, [abc] [a-z] one of a class, [!x] [^x]\n"
                         "one not in it.  Options come before ARCHIVE; only -x may follow the names.\n"
                         "\n"
                         "  -l           list the entries (sizes, method, date, CRC, name) and a total\n"
                         "  -t           test every entry (CRC, AES authentication); nothing is written\n"
                         "  -x NAME...   leave out the entries these name (all up to the end, or up to\n"
                         "               another option)\n"
                         "  -o           overwrite existing files without asking\n"
                         "  -n           never overwrite existing files\n"
                         "               (neither: asked on the terminal; without one, they are kept)\n"
                         "  -p PASSWORD  the password of encrypted entries (else asked on the terminal;\n"
                         "               an empty answer, or no terminal, skips the entries that need it)\n"
                         "  -v           name each file as it is extracted or tested\n"
                         "  -q           quiet: nothing but errors\n"
                         "  --no-split   decode each entry on one core (bzip2 and xz blocks, deflate\n"
                         "               halves); other entries still decode on the other cores\n"
                         "  --one-core   decode everything on one core, with no other thread\n"
                         "  --           the arguments that follow are no options\n"
                         "  -h, --help   this help\n"
                         "  --version    unz's version and the unzip library's\n"
                         "\n"
                         "On a terminal a progress line shows while extracting, and a summary at the end.\n"
                         "\n"
                         "Exit status:\n"
                         "   0  every selected entry was extracted (or listed, or tested sound); files\n"
                         "      kept by -n or a \"no\" count as done\n"
                         "   1  some entry was not extracted for another reason (damaged, refused,\n"
                         "      unwritable, DEST unusable), or failed the test\n"
                         "   2  the unzip library can't be loaded\n"
                         "   3  the archive is not valid\n"
                         "   9  the archive can't be opened\n"
                         "  10  bad usage\n"
                         "  11  a NAME (or -x NAME) matched no entry, or every entry the NAMEs match\n"
                         "      is excluded\n"
                         "  50  the disk is full\n"
                         "  80  cancelled or interrupted\n"
                         "  81  a method or encryption the library can't read\n"
                         "  82  a wrong or missing password\n"
                         "When several apply, the first of 80, 50, 9, 3, 82, 81, 1 wins.\n";

enum class Mode { Extract, List, Test };

// What becomes of existing files: asked each time, or one answer for all
// (-o, -n, or "All" and "None" at the question).
enum class Overwrite { Ask, All, None };

struct Options {
    Mode mode = Mode::Extract;
    std::string password;
    bool havePassword = false;
    Overwrite overwrite = Overwrite::Ask;
    bool verbose = false;
    bool quiet = false;
    uint32_t cores = 0; // UNZ_OPT_NO_SPLIT or UNZ_OPT_ONE_CORE
    std::string archive, dest;
    std::vector<std::string> specs, excludes;
};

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

// What is said once per run: why a question was not asked.
enum class Unasked { Overwrite, Password };

struct Run {
    Options opt;
    std::unique_ptr<ProgressLine> progress;
    TUnzOutcome reports = UnzNewOutcome(); // what the library reported, folded
    bool unmatched = false;                // a name matched no entry
    size_t namesExcluded = 0;              // names whose entries were all excluded
    bool noMorePasswords = false;          // an empty answer: skip what needs one
    bool askedPassword = false;            // the last password came from the user
    bool canAsk = false;                   // stdin is a terminal
    bool toldUnasked[2] = {};              // by Unasked: the reason was said
    uint64_t bytes = 0;                    // their bytes, as progress reports count them
    WrittenBytes written;
    uint64_t listedSize = 0, listedPacked = 0; // totals of -l
    int status = kOk;                          // unz's own failures so far (cancelled, a question not asked)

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
              : "unz: no terminal to ask on: entries that need a password are skipped (give it with -p)");
}

// The Method column of -l: a method as unzip -v abbreviates it, in at
// most six characters.  Not the library's names, which say in its
// messages which method it can't read; unz sees only the library's header,
// and the method's number in each listed entry.
std::string ListingMethod(uint32_t method)
{
    switch (method) {
    case 0: return "Stored";
    case 8: return "Defl:N";
    case 9: return "Def64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: return "Unk:" + std::to_string(method);
    }
}

// Saved space, as unzip shows it.
std::string Ratio(uint64_t size, uint64_t packed)
{
    const long long saved = size ? 100 - (long long)(packed * 100 / size) : 0;
    return std::to_string(std::max(saved, 0LL)) + "%";
}

// The columns of -l, as unzip -v has them.
constexpr char kListRow[] = "%8s  %-6s %8s %4s %-10s %-5s  %-8s  %s\n";

void ListHeader()
{
    std::printf(kListRow, "Length", "Method", "Size", "Cmpr", "Date", "Time", "CRC-32", "Name");
    std::printf(kListRow, "--------", "------", "--------", "----", "----------", "-----", "--------", "----");
}

// "SIZE COMPRESSED CRC DATE TIME NAME", as the library sends it.
void ListEntry(Run& run, uint32_t method, const std::string& line)
{
    unsigned long long size = 0, packed = 0;
    char crc[16] = "", date[16] = "", time[16] = "";
    int at = 0;
    if (std::sscanf(line.c_str(), "%llu %llu %15s %15s %15s %n", &size, &packed, crc, date, time, &at) != 5)
        return;
    // Totals stop at the largest count: a hostile size must not wrap them
    // round to a small one.
    auto add = [](uint64_t& total, uint64_t n) { total = n > UINT64_MAX - total ? UINT64_MAX : total + n; };
    add(run.listedSize, size);
    add(run.listedPacked, packed);
    std::printf(kListRow, std::to_string(size).c_str(), ListingMethod(method).c_str(), std::to_string(packed).c_str(),
                Ratio(size, packed).c_str(), date, time, crc, line.c_str() + at);
}

void ListTotal(const Run& run, int32_t entries)
{
    std::printf(kListRow, "--------", "", "--------", "----", "", "", "", "-------");
    const std::string count = std::to_string(entries) + (entries == 1 ? " file" : " files");
    std::printf(kListRow, std::to_string(run.listedSize).c_str(), "", std::to_string(run.listedPacked).c_str(),
                Ratio(run.listedSize, run.listedPacked).c_str(), "", "", "", count.c_str());
}

struct SkipKind {
    uint32_t reason;
    const char* name; // shown by -v
    int status;       // what it makes of the exit status
};

constexpr SkipKind kSkips[] = {
    {UNZ_SKIP_UNSAFE_NAME, "unsafe name", kNotAll},
    {UNZ_SKIP_UNSUPPORTED, "unsupported", kUnsupported},
    {UNZ_SKIP_NO_PASSWORD, "no password", kPassword},
    {UNZ_SKIP_DAMAGED, "damaged", kNotAll},
    {UNZ_SKIP_EXISTS, "exists", kOk}, // the user's own choice
    {UNZ_SKIP_WRITE_ERROR, "write error", kNotAll},
    {UNZ_SKIP_OVERLAP, "overlapping data", kNotAll},
    {UNZ_SKIP_DISK_FULL, "disk full", kDiskFull},
    {UNZ_SKIP_WRONG_PASSWORD, "wrong password", kPassword},
};

const SkipKind& SkipKindOf(uint32_t reason)
{
    static constexpr SkipKind kOther{0, "skipped", kNotAll};
    for (const SkipKind& k : kSkips)
        if (k.reason == reason)
            return k;
    return kOther;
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

// Shows, asks and answers what one report calls for; its result goes back
// to the library.
// The answer to "replace this existing file?".
enum class Reply { Replace, Keep, Cancel };

Reply ReplyToOverwrite(Run& run, const std::string& name)
{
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
            return ReplyToOverwrite(run, name);
        }
        if (a == "c") {
            run.Note(kCancelled);
            return Reply::Cancel;
        }
    }
    return Reply::Keep; // the stop ends the run
}

int32_t Handle(Run& run, TUnzCallbackRecord* r)
{
    const std::string text = UnzEscapeControls({r->TextBuffer, strnlen(r->TextBuffer, sizeof r->TextBuffer)});
    const Options& o = run.opt;
    const bool v = o.verbose && !o.quiet;
    switch (r->ActionCode) {
    case UNZ_ACTION_BYTE_COUNT:
        run.bytes = r->ValueWord;
        if (run.progress)
            run.progress->Totals(run.Files(), run.bytes);
        break;
    case UNZ_ACTION_BEGIN_FILE:
        if (v)
            std::printf("%s %s\n", o.mode == Mode::Test ? "    testing:" : " extracting:", text.c_str());
        if (run.progress)
            run.progress->Begin(text);
        run.written.Begin(text);
        break;
    case UNZ_ACTION_PROGRESS:
        if (run.progress)
            run.progress->Add(r->ValueWord);
        run.written.Add(r->ValueWord);
        break;
    case UNZ_ACTION_LIST_ENTRY: ListEntry(run, r->ValueWord, text); break;
    case UNZ_ACTION_UNMATCHED:
        // A name whose entries are all excluded did match; when every
        // name is, the run selected nothing (exit 11).
        if (r->FlagWord == UNZ_UNMATCHED_EXCLUDED) {
            ++run.namesExcluded;
            Error("unz: " + text + " is also excluded");
            break;
        }
        run.unmatched = true;
        Error(std::string(r->FlagWord == UNZ_UNMATCHED_EXCLUSION ? "caution: excluded filename not matched:  "
                                                                 : "caution: filename not matched:  ") +
              text);
        break;
    case UNZ_ACTION_MESSAGE:
        if (r->ValueWord != UNZ_MSG_INFO)
            Error("unz: " + text);
        else if (v)
            std::printf("%s\n", text.c_str());
        break;
    case UNZ_ACTION_SKIPPED: {
        const SkipKind& kind = SkipKindOf(r->ValueWord);
        if (v)
            std::printf("   skipping: %s (%s)\n", text.c_str(), kind.name);
        run.written.Skipped(text);
        break;
    }
    case UNZ_ACTION_PASSWORD: {
        std::string pw;
        if (o.havePassword && r->ValueWord == 3) {
            pw = o.password;
        } else if (!o.havePassword && !run.noMorePasswords && !run.canAsk) {
            TellUnasked(run, Unasked::Password);
            run.noMorePasswords = true;
        } else if (!o.havePassword && !run.noMorePasswords) {
            // The library asks again only when the last answer was wrong.
            if (run.askedPassword && r->ValueWord < 3)
                Error("incorrect password");
            pw = Ask("password for " + text + " (empty: skip): ", true);
            run.askedPassword = true;
            run.noMorePasswords = pw.empty();
        }
        r->FlagWord = pw.empty() ? 0 : 1;
        UnzSetText(r, pw.data(), pw.size());
        break;
    }
    case UNZ_ACTION_CRC_ERROR:
        // Not kept; the library's skip message is its one line on stderr.
        r->FlagWord = 0;
        break;
    case UNZ_ACTION_OVERWRITE: {
        const Reply reply = ReplyToOverwrite(run, text);
        if (reply == Reply::Cancel)
            return -1;
        r->ValueWord = reply == Reply::Replace ? 1 : 0;
        break;
    }
    default: break;
    }
    if (v)
        std::fflush(stdout);
    return console::Interrupted() ? -1 : 0;
}

int32_t UNZ_CALL Callback(TUnzCallbackRecord* r)
{
    Run& run = *static_cast<Run*>(r->CallerRef);
    const int32_t result = Handle(run, r);
    UnzFoldReport(&run.reports, r, result);
    return result;
}

// What the reports make of the exit status: the gravest message, and every
// reason files were skipped for.
int ReportsStatus(const TUnzOutcome& reports)
{
    int status = MessageStatus(reports.WorstMessage);
    for (uint32_t reason = 0; reason < UNZ_SKIP_SLOTS; ++reason)
        if (reports.SkippedFor[reason] > 0)
            status = Graver(status, SkipKindOf(reason).status);
    return status;
}

// 0 only for a finished batch that put every selected file in place (or
// listed or tested it), but those the user chose to keep (-n, a "no").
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
    if (run.opt.mode == Mode::List)
        return kOk;
    const int64_t kept = reports.SkippedFor[UNZ_SKIP_EXISTS];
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
    std::fprintf(stderr,
                 "unz: %s\nusage: unz [OPTIONS] ARCHIVE DEST [NAME...] [-x NAME...]\n"
                 "       unz -l|-t [OPTIONS] ARCHIVE [NAME...] [-x NAME...]\n"
                 "unz --help tells more.\n",
                 why.c_str());
    return kUsage;
}

bool IsOption(const std::string& a)
{
    return a.size() > 1 && a[0] == '-';
}

// -1 when the run goes on, else the exit status.
int Parse(int argc, char** argv, Options& o)
{
    int i = 1;
    bool optionsEnd = false;
    std::vector<std::string> flags; // "-tv" as "-t" "-v"
    for (; i < argc && IsOption(argv[i]); ++i) {
        std::string a = argv[i];
        if (flags.empty() && a.size() > 2 && a.find_first_not_of("lntoqv", 1) == std::string::npos) {
            for (size_t k = a.size() - 1; k > 0; --k)
                flags.push_back({'-', a[k]});
        }
        if (!flags.empty()) {
            a = flags.back();
            flags.pop_back();
            if (!flags.empty())
                --i; // the same argument again, for the next letter
        }
        if (a == "--") {
            optionsEnd = true;
            ++i;
            break;
        }
        if (a == "-p" && i + 1 < argc) {
            o.password = argv[++i];
            o.havePassword = true;
        } else if (a == "-o") {
            o.overwrite = Overwrite::All;
        } else if (a == "-n") {
            o.overwrite = Overwrite::None;
        } else if (a == "-v") {
            o.verbose = true;
        } else if (a == "-q") {
            o.quiet = true;
        } else if (a == "-l" || a == "-t") {
            const Mode mode = a == "-l" ? Mode::List : Mode::Test;
            if (o.mode != Mode::Extract && o.mode != mode)
                return Usage("-l and -t can't be used together");
            o.mode = mode;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kHelp, stdout);
            return kOk;
        } else if (a == "--version") {
            return -2;
        } else if (a == "--no-split") {
            o.cores |= UNZ_OPT_NO_SPLIT;
        } else if (a == "--one-core") {
            o.cores |= UNZ_OPT_ONE_CORE;
        } else {
            return Usage(a == "-p"   ? "-p needs a password"
                         : a == "-x" ? "-x comes after ARCHIVE"
                                     : "unknown option " + a);
        }
    }
    const bool needsDest = o.mode == Mode::Extract;
    bool excluding = false;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (!optionsEnd && a == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && a == "-x" && !o.archive.empty()) {
            excluding = true;
        } else if (!optionsEnd && IsOption(a)) {
            // Never a name: an option out of place is a mistake.
            return Usage("option " + a + " must come before ARCHIVE");
        } else if (o.archive.empty()) {
            o.archive = a;
        } else if (needsDest && o.dest.empty() && !excluding) {
            o.dest = a;
        } else {
            (excluding ? o.excludes : o.specs).push_back(a);
        }
    }
    if (o.archive.empty())
        return Usage("ARCHIVE is missing");
    if (needsDest && o.dest.empty())
        return Usage("DEST is missing");
    if (excluding && o.excludes.empty())
        return Usage("-x needs a name");
    return -1;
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

} // namespace

int main(int argc, char** argv)
{
    Run run;
    gRun = &run;
    Options& o = run.opt;
    const int parsed = Parse(argc, argv, o);
    if (parsed >= 0)
        return parsed;

    const Library lib(LoadLibraryA("UnzDll.dll"));
    if (parsed == -2)
        std::printf("unz %s\n", kVersion);
    if (!lib) {
        std::fprintf(stderr, "unz: cannot load the unzip library (%s)\n", console::kLibraryFile);
        return kNoLibrary;
    }
    if (parsed == -2) {
        const auto version = Export<TGetUnzDllVersion>(lib, "GetUnzDllVersion");
        if (!version) {
            std::fprintf(stderr, "unz: the unzip library has no GetUnzDllVersion\n");
            return kNoLibrary;
        }
        std::printf("UnzDll %u (%s)\n", unsigned(version()), console::kLibraryFile);
        return kOk;
    }
    const auto exec = Export<TUnzDllExec>(lib, "UnzDllExec");
    if (!exec) {
        std::fprintf(stderr, "unz: the unzip library has no UnzDllExec\n");
        return kNoLibrary;
    }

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
    rec.Options = UNZ_OPT_UNMATCHED | o.cores | (o.excludes.empty() ? 0 : UNZ_OPT_EXCLUDE) |
                  (o.mode == Mode::List   ? UNZ_OPT_LIST
                   : o.mode == Mode::Test ? UNZ_OPT_TEST
                                          : 0);
    rec.ExcludeCount = uint32_t(o.excludes.size());
    rec.ArchiveName = o.archive.c_str();
    rec.BaseFolder = base.c_str();
    rec.PasswordText = o.havePassword ? o.password.c_str() : nullptr;
    rec.SpecCount = uint32_t(specs.size());
    rec.SpecArray = specs.empty() ? nullptr : specs.data();
    // The progress line only where someone watches it, and not beside -v's
    // lines.
    const bool terminal = !o.quiet && console::ErrIsTerminal();
    run.canAsk = console::InIsTerminal();
    if (terminal && !o.verbose && o.mode != Mode::List)
        run.progress = std::make_unique<ProgressLine>(true);
    if (o.mode == Mode::List)
        ListHeader();
    console::CatchStops();
    console::AllowMostOpenFiles();
    const int32_t done = exec(&rec);
    run.reports.Extracted = done;
    if (run.progress)
        run.progress->Clear();

    if (console::Interrupted()) {
        std::fprintf(stderr, "unz: interrupted\n");
        run.Note(kCancelled);
    }
    const int status = ExitStatus(run);
    if (o.mode == Mode::List) {
        ListTotal(run, done);
    } else if (o.mode == Mode::Test && status != kOk) {
        std::fprintf(stderr, "At least one error was detected in %s.\n", UnzEscapeControls(o.archive).c_str());
    } else if (terminal) {
        if (o.mode == Mode::Test)
            std::fprintf(stderr, "No errors detected in compressed data of %s.\n",
                         UnzEscapeControls(o.archive).c_str());
        else
            std::fprintf(stderr, "unz: %d of %llu files extracted (%s)%s\n", int(done),
                         static_cast<unsigned long long>(run.Files()), Bytes(run.written.Total(done)).c_str(),
                         status == kOk ? "" : ", with errors");
    }
    return status;
}
