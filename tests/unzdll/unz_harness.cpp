/*
 * Calls the library's exported functions as a client would and records what they report. Extract
 * and ExtractStream both go through Run, which turns a Script into a call record and hands the
 * library a Context to pass back. For each report the library calls Callback, which appends it to
 * the Result, answers from the Script and may cancel. For a stream, ReadStream supplies the
 * archive's bytes from a string in memory.
 */
#include "unz_harness.h"

#include "winapi.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace unztest {

namespace {

struct Context {
    const Script* script;
    Result* result;
    size_t passwordIndex = 0;
};

// The report is copied before any answer is written, so a Result holds the library's values and
// not the script's. onReport runs before the cancel checks, so a test that sets cancelAction there
// cancels at this very report.
int32_t UNZ_CALL Callback(TUnzCallbackRecord* r)
{
    Context& c = *static_cast<Context*>(r->CallerRef);
    // Decoded bytes (action 14) are raw: ValueWord of them, NULs and all.
    const size_t length = r->ActionCode == UNZ_ACTION_DATA ? std::min<size_t>(r->ValueWord, sizeof r->TextBuffer)
                                                           : strnlen(r->TextBuffer, sizeof r->TextBuffer);
    Report rep{r->ActionCode, r->FlagWord, r->ValueWord, std::string(r->TextBuffer, length)};
    // Taken before the append, this is the report's position from zero: a cancelAt of 0 stops at
    // the first report, and a negative one matches none.
    const size_t index = c.result->reports.size();
    c.result->reports.push_back(rep);
    if (c.script->onReport)
        c.script->onReport(rep);
    const Script& s = *c.script;
    switch (r->ActionCode) {
    case UNZ_ACTION_PASSWORD:
        // Each request takes the next password, the index living in the Context between calls.
        // When the list is used up, the flag of 0 says there is none to offer.
        if (c.passwordIndex < s.passwords.size()) {
            const std::string& pw = s.passwords[c.passwordIndex++];
            UnzSetText(r, pw.data(), pw.size());
            r->FlagWord = 1;
        } else {
            r->FlagWord = 0;
        }
        break;
    case UNZ_ACTION_CRC_ERROR: r->FlagWord = uint32_t(s.keepDamaged); break;
    case UNZ_ACTION_OVERWRITE: r->ValueWord = uint32_t(s.overwrite); break;
    default: break;
    }
    if (int(index) == s.cancelAt)
        return -1;
    if (s.cancelAction && r->ActionCode == s.cancelAction)
        return -1;
    return 0;
}

// An export of the library beside the test.
template <class Function>
Function Export(const char* name)
{
    static HMODULE m = LoadLibraryA("UnzDll.dll");
    if (!m)
        throw std::runtime_error("UnzDll.so not found beside the test");
    // The cast through void (*)() keeps compilers from warning about a conversion between unlike
    // function types.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

TUnzDllExec Library()
{
    static TUnzDllExec exec = Export<TUnzDllExec>("UnzDllExec");
    return exec;
}

// The bytes of a stream, handed out in pieces of at most `piece`.
struct StreamBytes {
    const std::string& bytes;
    size_t piece;
    size_t at = 0;
};

int32_t UNZ_CALL ReadStream(void* ref, void* buffer, uint32_t size)
{
    StreamBytes& s = *static_cast<StreamBytes*>(ref);
    // With a piece of 4093, 10000 bytes go out as 4093, 4093 and 1814, then 0 for the end,
    // provided the caller's buffer is larger than a piece.
    const size_t n = std::min({size_t(size), s.piece, s.bytes.size() - s.at});
    std::memcpy(buffer, s.bytes.data() + s.at, n);
    s.at += n;
    return int32_t(n);
}

} // namespace

size_t Result::Count(uint32_t action) const
{
    size_t n = 0;
    for (const Report& r : reports)
        n += r.action == action;
    return n;
}

uint64_t Result::Sum(uint32_t action) const
{
    uint64_t n = 0;
    for (const Report& r : reports)
        if (r.action == action)
            n += r.value;
    return n;
}

std::string Result::Messages() const
{
    std::string out;
    for (const Report& r : reports)
        if (r.action == UNZ_ACTION_MESSAGE)
            out += r.text + "\n";
    return out;
}

namespace {

Result Run(const char* archive, const std::string& dest, const Script& script,
           const std::function<int32_t(const TUnzCallRecord*)>& exec)
{
    Result result;
    // The record points at this Context, the specs and `base`, all locals here, so they must stay
    // alive and unmoved until exec returns.
    Context ctx{&script, &result};
    std::vector<TUnzSpec> specs(script.specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
        std::memset(&specs[i], 0, sizeof specs[i]);
        specs[i].Spec = script.specs[i].c_str();
    }
    const std::string base = dest.empty() || dest.back() == '/' ? dest : dest + "/";
    TUnzCallRecord rec = UnzNewCallRecord(&ctx, Callback);
    rec.ArchiveName = archive;
    rec.BaseFolder = base.c_str();
    rec.PasswordText = script.password.empty() ? nullptr : script.password.c_str();
    rec.SpecCount = uint32_t(specs.size());
    rec.SpecArray = specs.empty() ? nullptr : specs.data();
    rec.Options = script.options;
    rec.ExcludeCount = script.excludes;
    result.count = exec(&rec);
    return result;
}

} // namespace

Result Extract(const std::string& archive, const std::string& dest, const Script& script)
{
    return Run(archive.c_str(), dest, script, script.exec ? script.exec : Library());
}

Result ExtractStream(const std::string& bytes, const std::string& dest, const Script& script, size_t piece)
{
    static const auto exec = Export<TUnzDllExecStream>("UnzDllExecStream");
    StreamBytes source{bytes, piece};
    TUnzStreamRecord stream{sizeof(TUnzStreamRecord), &source, ReadStream};
    // The archive name is null because the bytes come through `stream`. Script::exec is not
    // consulted here, unlike in Extract.
    return Run(nullptr, dest, script, [&](const TUnzCallRecord* rec) { return exec(rec, &stream); });
}

} // namespace unztest
