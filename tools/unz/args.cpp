#include "args.h"

#include "unzdll.h"

#include <cstring>
#include <string>

namespace args {

namespace {

// The modes a command line asked for, before they are made one.
struct Asked {
    bool list = false, verbose = false, test = false, pipe = false, show = false, names = false;
};

// An option is "-" followed by something: "-" alone is a name (standard
// input, refused later), as for unzip.
bool IsOption(const char* a)
{
    return a[0] == '-' && a[1] != '\0';
}

Parsed Fail(std::string& why, std::string text)
{
    why = std::move(text);
    return Parsed::Usage;
}

// The value of -d or -P: the rest of its group, else the next argument.
bool TakeValue(int argc, char** argv, int& i, const char* rest, std::string& value)
{
    if (*rest) {
        value = rest;
        return true;
    }
    if (i + 1 >= argc)
        return false;
    value = argv[++i];
    return true;
}

Parsed LongOption(const std::string& a, Options& o, std::string& why)
{
    if (a == "--help")
        return Parsed::Help;
    if (a == "--version")
        return Parsed::Version;
    if (a == "--no-split")
        o.cores |= UNZ_OPT_NO_SPLIT;
    else if (a == "--one-core")
        o.cores |= UNZ_OPT_ONE_CORE;
    else
        return Fail(why, "unknown option " + a);
    return Parsed::Run;
}

// zipinfo's mode: of its options only -1, the bare names.  As for unzip, it
// must come first.
Parsed ZipInfo(int argc, char** argv, int& i, Asked& asked, std::string& why)
{
    if (i != 1)
        return Fail(why, "-Z must be the first option");
    const char* rest = argv[i] + 2;
    if (!*rest && i + 1 < argc && std::strcmp(argv[i + 1], "-1") == 0) {
        rest = "1";
        ++i;
    }
    if (std::strcmp(rest, "1") != 0)
        return Fail(why, "of zipinfo's options (-Z) only -Z1 is supported");
    asked.names = true;
    return Parsed::Run;
}

// One group of letters ("-qo", "-d DEST", "-Psecret").  `excluding` is set
// by -x.
Parsed Letters(int argc, char** argv, int& i, Options& o, Asked& asked, bool& excluding, std::string& why)
{
    const char* a = argv[i];
    for (const char* c = a + 1; *c; ++c) {
        switch (*c) {
        case 'd':
            if (!TakeValue(argc, argv, i, c + 1, o.dest))
                return Fail(why, "-d needs a folder");
            return Parsed::Run;
        case 'P':
            if (!TakeValue(argc, argv, i, c + 1, o.password))
                return Fail(why, "-P needs a password");
            o.havePassword = true;
            return Parsed::Run;
        case 'x': excluding = true; break;
        case 'l': asked.list = true; break;
        case 'v': asked.verbose = true; break;
        case 't': asked.test = true; break;
        case 'p': asked.pipe = o.pipeFlag = true; break;
        case 'c': asked.show = true; break;
        case 'o': o.overwrite = Overwrite::All; break;
        case 'n': o.overwrite = Overwrite::None; break;
        case 'q': ++o.quiet; break;
        case 'j': o.junkPaths = true; break;
        case 'u':
            if (o.only == Only::All)
                o.only = Only::Update;
            break;
        case 'f': o.only = Only::Freshen; break;
        case 'h': return Parsed::Help;
        default: return Fail(why, std::string("unknown option -") + *c);
        }
    }
    return Parsed::Run;
}

// The one mode the letters ask for; -l with -v is -v's listing.
Parsed MakeMode(const Asked& asked, Options& o, std::string& why)
{
    struct Named {
        bool on;
        const char* letter;
        Mode mode;
    };
    const Named modes[] = {
        {asked.list || asked.verbose, asked.verbose ? "-v" : "-l", asked.verbose ? Mode::Verbose : Mode::List},
        {asked.test, "-t", Mode::Test},
        {asked.pipe, "-p", Mode::Pipe},
        {asked.show, "-c", Mode::Show},
        {asked.names, "-Z1", Mode::Names}};
    const Named* chosen = nullptr;
    for (const Named& m : modes) {
        if (!m.on)
            continue;
        if (chosen)
            return Fail(why, std::string(chosen->letter) + " and " + m.letter + " can't be used together");
        chosen = &m;
    }
    o.mode = chosen ? chosen->mode : Mode::Extract;
    return Parsed::Run;
}

} // namespace

Parsed Parse(int argc, char** argv, Options& o, std::string& why)
{
    Asked asked;
    bool optionsEnd = false, excluding = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!optionsEnd && std::strcmp(a, "--") == 0) {
            optionsEnd = true;
        } else if (optionsEnd || !IsOption(a)) {
            if (excluding)
                o.excludes.push_back(a);
            else if (o.archive.empty())
                o.archive = a;
            else
                o.specs.push_back(a);
        } else {
            // An option ends the names of -x; a -x in this one starts them anew.
            if (excluding && o.excludes.empty())
                return Fail(why, "-x needs a name");
            excluding = false;
            Parsed parsed = a[1] == '-'   ? LongOption(a, o, why)
                            : a[1] == 'Z' ? ZipInfo(argc, argv, i, asked, why)
                                          : Letters(argc, argv, i, o, asked, excluding, why);
            if (parsed != Parsed::Run)
                return parsed;
        }
    }
    if (excluding && o.excludes.empty())
        return Fail(why, "-x needs a name");
    if (MakeMode(asked, o, why) != Parsed::Run)
        return Parsed::Usage;
    if (o.archive.empty())
        return asked.verbose && !asked.list ? Parsed::Version : Fail(why, "ARCHIVE is missing");
    // -c lists the entries before it shows them: a second reading that a
    // stream can't give.
    if (o.archive == "-" && o.mode == Mode::Show)
        return Fail(why, "-c can't read the archive from standard input (\"-\"); -p can");
    return Parsed::Run;
}

} // namespace args
