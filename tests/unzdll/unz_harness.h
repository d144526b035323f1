// Runs the unzip library as the component does, recording every report and
// answering questions as a test says.
#pragma once

#include "unzdll.h"

#include <functional>
#include <string>
#include <vector>

namespace unztest {

struct Report {
    uint32_t action, flag, value;
    std::string text;
};

struct Script {
    std::string password; // PasswordText (empty: none)
    std::vector<std::string> specs;
    std::vector<std::string> passwords; // answers to action 8, in order
    int overwrite = 1;                  // answer to action 10
    int keepDamaged = 0;                // answer to action 9
    int cancelAt = -1;                  // return -1 at this report (0-based)
    uint32_t cancelAction = 0;          // ... or at the first report of this action
    std::function<void(const Report&)> onReport;
    uint32_t options = 0;  // UNZ_OPT_...
    uint32_t excludes = 0; // ExcludeCount: the last specs that exclude
    // The entry point run; null: the library beside the test.  A test that
    // changes the library's settings runs the copy linked into it.
    TUnzDllExec exec = nullptr;
};

struct Result {
    int32_t count = 0;
    std::vector<Report> reports;
    size_t Count(uint32_t action) const;
    uint64_t Sum(uint32_t action) const;
    std::string Messages() const;
};

Result Extract(const std::string& archive, const std::string& dest, const Script& script = {});
// The same batch, the archive's `bytes` read as a stream (UnzDllExecStream)
// in pieces of at most `piece` bytes.  `script.exec` is not used.
Result ExtractStream(const std::string& bytes, const std::string& dest, const Script& script = {},
                     size_t piece = 64 * 1024);

} // namespace unztest
