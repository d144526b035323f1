// unz: extracts a zip archive through the unzip library, exactly as the zip
// component does (the library is loaded at run time).
//
//   unz [-p PASSWORD] [-o|-n] [-v] ARCHIVE DEST [SPEC...]
//
// -o overwrites existing files, -n never does; otherwise each is asked on
// the terminal.  The password comes from -p, else it is asked on the
// terminal.  A damaged entry is not kept.  -v prints every report.
//
// Exit status, as users of unzip know it: 0 every selected entry was
// extracted; 1 some were skipped (refused, damaged, unwritable); 3 the
// archive is not valid; 9 the archive can't be opened; 11 no entry matched
// the SPECs; 50 the disk is full; 80 cancelled; 81 an entry uses a method or
// encryption this library can't read; 82 wrong or missing password.
#include "unzdll.h"
#include "winapi.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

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
    uint64_t selected = 0, extracted = 0;
    int status = 0; // the worst condition so far, by rank
    bool invalid = false, missing = false, diskFull = false, cancelled = false;
    bool unsupported = false, badPassword = false, skipped = false;
};

std::string Ask(const std::string& prompt, bool hidden)
{
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    termios old{};
    const bool tty = isatty(STDIN_FILENO);
    if (hidden && tty) {
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    if (!std::getline(std::cin, line))
        line.clear();
    if (hidden && tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::fprintf(stderr, "\n");
    }
    return line;
}

const char* SkipReason(uint32_t r)
{
    switch (r) {
    case UNZ_SKIP_UNSAFE_NAME: return "unsafe name";
    case UNZ_SKIP_UNSUPPORTED: return "unsupported";
    case UNZ_SKIP_NO_PASSWORD: return "no password";
    case UNZ_SKIP_DAMAGED: return "damaged";
    case UNZ_SKIP_EXISTS: return "exists";
    case UNZ_SKIP_WRITE_ERROR: return "write error";
    case UNZ_SKIP_OVERLAP: return "overlapping data";
    case UNZ_SKIP_DISK_FULL: return "disk full";
    default: return "skipped";
    }
}

int32_t UNZ_CALL Callback(TUnzCallbackRecord* r)
{
    Run& run = *static_cast<Run*>(r->CallerRef);
    const std::string text(r->TextBuffer, strnlen(r->TextBuffer, sizeof r->TextBuffer));
    const bool v = run.opt.verbose;
    switch (r->ActionCode) {
    case UNZ_ACTION_FILE_COUNT:
        run.selected = r->ValueWord;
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
        if (v)
            std::printf("end of batch\n");
        break;
    case UNZ_ACTION_MESSAGE:
        if (r->ValueWord == UNZ_MSG_INVALID_ARCHIVE)
            (text.compare(0, 11, "cannot open") == 0 ? run.missing : run.invalid) = true;
        if (r->ValueWord == UNZ_MSG_DISK_FULL)
            run.diskFull = true;
        if (v || r->ValueWord != UNZ_MSG_INFO)
            std::fprintf(v ? stdout : stderr, "%s: %s\n", v ? "message" : "unz", text.c_str());
        break;
    case UNZ_ACTION_SKIPPED:
        if (v)
            std::printf("skipped: %s (%s)\n", text.c_str(), SkipReason(r->ValueWord));
        if (r->ValueWord == UNZ_SKIP_UNSUPPORTED)
            run.unsupported = true;
        else if (r->ValueWord == UNZ_SKIP_NO_PASSWORD)
            run.badPassword = true;
        else if (r->ValueWord == UNZ_SKIP_DISK_FULL)
            run.diskFull = true;
        else if (r->ValueWord != UNZ_SKIP_EXISTS)
            run.skipped = true;
        break;
    case UNZ_ACTION_PASSWORD: {
        std::string pw;
        if (run.opt.havePassword && r->ValueWord == 3)
            pw = run.opt.password;
        else if (!run.opt.havePassword)
            pw = Ask("password for " + text + ": ", true);
        if (pw.empty()) {
            r->FlagWord = 0;
        } else {
            const size_t n = std::min(pw.size(), sizeof r->TextBuffer - 1);
            std::memcpy(r->TextBuffer, pw.data(), n);
            r->TextBuffer[n] = '\0';
            r->FlagWord = 1;
        }
        break;
    }
    case UNZ_ACTION_CRC_ERROR:
        std::fprintf(stderr, "unz: %s is damaged (CRC or size error); not kept\n", text.c_str());
        r->FlagWord = 0;
        break;
    case UNZ_ACTION_OVERWRITE: {
        int answer = run.opt.overwrite;
        while (answer == 0) {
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
                run.cancelled = true;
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
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: unz [-p PASSWORD] [-o|-n] [-v] ARCHIVE DEST [SPEC...]\n");
    return 10;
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
            return 0;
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

    HMODULE lib = LoadLibraryA("UnzDll.dll");
    if (!lib) {
        std::fprintf(stderr, "unz: cannot load the unzip library (UnzDll.so)\n");
        return 2;
    }
    auto exec = reinterpret_cast<TUnzDllExec>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "UnzDllExec")));
    if (!exec) {
        std::fprintf(stderr, "unz: the unzip library has no UnzDllExec\n");
        return 2;
    }

    std::string base = o.dest;
    if (!base.empty() && base.back() != '/')
        base += '/';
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
    exec(&rec); // what came of it, the callback has seen
    FreeLibrary(lib);

    if (run.cancelled)
        return 80;
    if (run.diskFull)
        return 50;
    if (run.missing)
        return 9;
    if (run.invalid)
        return 3;
    if (run.badPassword)
        return 82;
    if (run.unsupported)
        return 81;
    if (run.skipped)
        return 1;
    if (!o.specs.empty() && run.selected == 0)
        return 11;
    return 0;
}
