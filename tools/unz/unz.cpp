// unz: extracts a zip archive through the unzip library, exactly as the zip
// component does (the library is loaded at run time).
//
//   unz [-p PASSWORD] [-o|-n] [-v] ARCHIVE DEST [SPEC...]
//
// -o overwrites existing files, -n never does; otherwise each is asked on
// the terminal.  The password comes from -p, else it is asked on the
// terminal.  A damaged entry is not kept.  Warnings and errors go to
// stderr, one line each; -v also prints every other report on stdout.
// Control characters in names and messages are shown as \xHH.  SIGINT,
// SIGTERM and SIGHUP stop the run, on Windows Ctrl+C, Ctrl+Break and
// closing the console (the file being written is dropped, an older file of
// its name stays as it was).
//
// Exit status, as users of unzip know it: 0 the batch finished and every
// selected file was extracted, but those kept with -n or a "no"; 1 some
// file was not extracted for another reason (damaged, refused, unwritable,
// DEST unusable); 3 the archive is not valid; 9 the archive can't be
// opened; 11 no file matched the names given; 50 the disk is full; 80
// cancelled or interrupted; 81 a method or encryption this library can't
// read; 82 wrong or missing password.  When several apply, the first of
// 80, 50, 9, 3, 82, 81, 1 wins.  2 the library can't be loaded; 10 bad
// usage.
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

struct Options {
    std::string password;
    bool havePassword = false;
    int overwrite = 0; // 1 always, -1 never, 0 ask
    bool verbose = false;
    std::string archive, dest;
    std::vector<std::string> specs;
};

struct Run {
    Options opt;
    bool ended = false;        // the end-of-batch report came
    uint64_t files = 0;        // selected, as action 5 counts them
    uint64_t kept = 0;         // existing files the user chose to keep
    int status = kOk;          // the most fitting failure so far

    void Note(int code)
    {
        const auto rank = [](int c) { return std::find(std::begin(kRank), std::end(kRank), c) - std::begin(kRank); };
        if (code != kOk && (status == kOk || rank(code) < rank(status)))
            status = code;
    }
};

std::string Ask(const std::string& prompt, bool hidden)
{
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    console::NoEcho quiet(hidden);
    const std::string line = console::ReadLine();
    // The typed newline was not echoed, or never came.
    if (quiet.Active() || console::Interrupted())
        std::fputs("\n", stderr);
    return line;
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
    case UNZ_MSG_WARNING:
        return kOk; // a skip report follows when a file is lost
    case UNZ_MSG_INVALID_ARCHIVE:
        return kInvalid;
    case UNZ_MSG_NO_ARCHIVE:
        return kNoArchive;
    case UNZ_MSG_DISK_FULL:
        return kDiskFull;
    default:
        return kNotAll; // an error: something was not extracted
    }
}

int32_t UNZ_CALL Callback(TUnzCallbackRecord* r)
{
    Run& run = *static_cast<Run*>(r->CallerRef);
    const std::string text = UnzEscapeControls({r->TextBuffer, strnlen(r->TextBuffer, sizeof r->TextBuffer)});
    const bool v = run.opt.verbose;
    switch (r->ActionCode) {
    case UNZ_ACTION_FILE_COUNT:
        run.files = r->ValueWord;
        if (v)
            std::printf("files: %u\n", r->ValueWord);
        break;
    case UNZ_ACTION_BYTE_COUNT:
        if (v)
            std::printf("bytes: %u\n", r->ValueWord);
        break;
    case UNZ_ACTION_BEGIN_FILE:
        if (v)
            std::printf("begin: %s (%u bytes)\n", text.c_str(), r->ValueWord);
        break;
    case UNZ_ACTION_PROGRESS:
        if (v)
            std::printf("progress: %u\n", r->ValueWord);
        break;
    case UNZ_ACTION_END_BATCH:
        run.ended = true;
        if (v)
            std::printf("end of batch\n");
        break;
    case UNZ_ACTION_MESSAGE:
        run.Note(MessageStatus(r->ValueWord));
        if (r->ValueWord != UNZ_MSG_INFO)
            std::fprintf(stderr, "unz: %s\n", text.c_str());
        else if (v)
            std::printf("message: %s\n", text.c_str());
        break;
    case UNZ_ACTION_SKIPPED: {
        const SkipKind& kind = SkipKindOf(r->ValueWord);
        if (v)
            std::printf("skipped: %s (%s)\n", text.c_str(), kind.name);
        if (r->ValueWord == UNZ_SKIP_EXISTS)
            ++run.kept;
        run.Note(kind.status);
        break;
    }
    case UNZ_ACTION_PASSWORD: {
        std::string pw;
        if (run.opt.havePassword && r->ValueWord == 3)
            pw = run.opt.password;
        else if (!run.opt.havePassword)
            pw = Ask("password for " + text + ": ", true);
        r->FlagWord = pw.empty() ? 0 : 1;
        const size_t n = std::min(pw.size(), sizeof r->TextBuffer - 1);
        std::memcpy(r->TextBuffer, pw.data(), n);
        r->TextBuffer[n] = '\0';
        break;
    }
    case UNZ_ACTION_CRC_ERROR:
        // Not kept; the library's skip message is its one line on stderr.
        if (v)
            std::printf("damaged: %s\n", text.c_str());
        r->FlagWord = 0;
        break;
    case UNZ_ACTION_OVERWRITE: {
        int answer = run.opt.overwrite;
        while (answer == 0 && !console::Interrupted()) {
            const std::string a = Ask("replace " + text + "? [y]es, [n]o, [A]ll, [N]one, [c]ancel: ", false);
            if (a == "y" || a == "yes")
                answer = 2;
            else if (a == "n" || a == "no" || a.empty())
                answer = -2;
            else if (a == "A")
                answer = run.opt.overwrite = 1;
            else if (a == "N")
                answer = run.opt.overwrite = -1;
            else if (a == "c") {
                run.Note(kCancelled);
                return -1;
            }
        }
        r->ValueWord = answer > 0 ? 1 : 0;
        break;
    }
    default:
        break;
    }
    if (v)
        std::fflush(stdout);
    return console::Interrupted() ? -1 : 0;
}

// 0 only for a finished batch that put every selected file in place, but
// those the user chose to keep.
int ExitStatus(const Run& run, int32_t extracted)
{
    if (run.status != kOk)
        return run.status;
    if (!run.ended)
        return kNotAll;
    if (!run.opt.specs.empty() && run.files == 0)
        return kNoMatch;
    return extracted >= 0 && uint64_t(extracted) + run.kept == run.files ? kOk : kNotAll;
}

struct FreeModule {
    void operator()(HMODULE m) const { FreeLibrary(m); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule>;

int Usage()
{
    std::fprintf(stderr, "usage: unz [-p PASSWORD] [-o|-n] [-v] ARCHIVE DEST [SPEC...]\n");
    return kUsage;
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    Options& o = run.opt;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        const std::string a = argv[i];
        if (a == "-p" && i + 1 < argc) {
            o.password = argv[++i];
            o.havePassword = true;
        } else if (a == "-o") {
            o.overwrite = 1;
        } else if (a == "-n") {
            o.overwrite = -1;
        } else if (a == "-v") {
            o.verbose = true;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return kOk;
        } else {
            return Usage();
        }
    }
    if (argc - i < 2)
        return Usage();
    o.archive = argv[i++];
    o.dest = argv[i++];
    for (; i < argc; ++i)
        o.specs.emplace_back(argv[i]);

    const Library lib(LoadLibraryA("UnzDll.dll"));
    if (!lib) {
        std::fprintf(stderr, "unz: cannot load the unzip library (%s)\n", console::kLibraryFile);
        return kNoLibrary;
    }
    auto exec = reinterpret_cast<TUnzDllExec>(reinterpret_cast<void (*)()>(GetProcAddress(lib.get(), "UnzDllExec")));
    if (!exec) {
        std::fprintf(stderr, "unz: the unzip library has no UnzDllExec\n");
        return kNoLibrary;
    }

    const std::string base = console::AsFolder(o.dest);
    std::vector<TUnzSpec> specs(o.specs.size());
    for (size_t k = 0; k < specs.size(); ++k) {
        std::memset(&specs[k], 0, sizeof specs[k]);
        specs[k].Spec = o.specs[k].c_str();
    }
    TUnzCallRecord rec{};
    rec.CallerRef = &run;
    rec.InterfaceVersion = UNZ_INTERFACE_VERSION;
    rec.CallbackProc = Callback;
    rec.Word40 = 0xFFFFFFFFu;
    rec.Word60 = 0xFFFFFFFFu;
    rec.Word104 = 3;
    rec.Word144 = 7;
    rec.ArchiveName = o.archive.c_str();
    rec.BaseFolder = base.c_str();
    rec.PasswordText = o.havePassword ? o.password.c_str() : nullptr;
    rec.SpecCount = uint32_t(specs.size());
    rec.SpecArray = specs.empty() ? nullptr : specs.data();
    console::CatchStops();
    const int32_t extracted = exec(&rec);

    if (console::Interrupted()) {
        std::fprintf(stderr, "unz: interrupted\n");
        run.Note(kCancelled);
    }
    return ExitStatus(run, extracted);
}
