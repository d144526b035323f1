// args.h - unz's command line, read as the unzip command reads its own:
//   unz [OPTIONS] ARCHIVE [NAME...] [-x NAME...] [-d DEST]
// Options may come anywhere; -x takes the names after it up to the next
// option; "--" ends the options.  Letters may be grouped ("-qo"), and -d and
// -P take the rest of their group or the next argument.  Only the text is
// read here: nothing is looked up on disk.
#ifndef UNZ_ARGS_H
#define UNZ_ARGS_H

#include <cstdint>
#include <string>
#include <vector>

namespace args {

enum class Mode {
    Extract, // into DEST
    List,    // -l: names, sizes and dates
    Verbose, // -v (or -lv): unzip -v's listing, methods and CRCs
    Test,    // -t
    Pipe,    // -p: the entries' bytes to stdout, nothing else
    Show,    // -c: the same, each after a line naming it
    Names,   // -Z1: one name a line
};

// What becomes of existing files: asked each time, or one answer for all
// (-o, -n, or "All" and "None" at the question).
enum class Overwrite { Ask, All, None };

// Which entries are extracted, against the files already there.
enum class Only {
    All,
    Update,  // -u: new files, and those whose file is older
    Freshen, // -f: only files that exist and are older
};

struct Options {
    Mode mode = Mode::Extract;
    std::string password;
    bool havePassword = false;
    bool pipeFlag = false; // -p was given: its old meaning (a password) is looked for
    Overwrite overwrite = Overwrite::Ask;
    Only only = Only::All;
    bool junkPaths = false;
    int quiet = 0;      // -q 1, -qq 2
    uint32_t cores = 0; // UNZ_OPT_NO_SPLIT or UNZ_OPT_ONE_CORE
    std::string archive, dest;
    std::vector<std::string> specs, excludes;
};

enum class Parsed {
    Run,     // options read: go on
    Help,    // -h, --help
    Version, // --version, or -v with no archive (as unzip -v)
    Usage,   // a mistake; `why` says which
};

Parsed Parse(int argc, char** argv, Options& o, std::string& why);

} // namespace args

#endif // UNZ_ARGS_H
