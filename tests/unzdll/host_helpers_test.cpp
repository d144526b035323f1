// unzdll.h's helpers for hosts: the outcome of a batch folded from its
// reports, and text put into the callback record; each as C++ builds it
// and as C89 and C99 hosts build it.
#include "unzdll.h"
#include "unzdll_from_c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A report as the callback leaves it: its answer written, its result.
struct Report {
    // A row of two values, such as {files, 2}, leaves flag and result 0; {damaged, 0, 1, -1} is
    // flag 1 with the callback returning -1.
    uint32_t action, value, flag = 0;
    int32_t result = 0;
};

// Filled by position in the table below, so the order of the fields matters. A selected of -1
// means that no file count was reported, which is not the same as a reported count of 0.
struct Expected {
    int64_t selected = -1;
    uint32_t ended = 0;
    int64_t skipped = 0;
    std::map<uint32_t, int64_t> skippedFor; // the slots not named hold 0
    int64_t keptDamaged = 0;
    uint32_t worst = UNZ_MSG_INFO;
};

using Fold = std::function<TUnzOutcome(const TUnzCallbackRecord*, const int32_t*, size_t)>;

// Starts from a fresh outcome and folds strictly in order, pairing results[i] with reports[i].
// With a count of 0 neither pointer is read, so the empty batch yields the starting outcome.
TUnzOutcome FoldInCpp(const TUnzCallbackRecord* reports, const int32_t* results, size_t count)
{
    TUnzOutcome outcome = UnzNewOutcome();
    for (size_t i = 0; i < count; ++i)
        UnzFoldReport(&outcome, &reports[i], results[i]);
    return outcome;
}

// One signature for the three builds lets every case run through each of them; the key names the
// build in a failure's trace.
const std::map<std::string, Fold> kFolds = {{"C++", FoldInCpp}, {"C89", FoldFromC89}, {"C99", FoldFromC99}};

void ExpectOutcome(const TUnzOutcome& got, const Expected& e)
{
    EXPECT_EQ(got.Selected, e.selected);
    EXPECT_EQ(got.Ended, e.ended);
    EXPECT_EQ(got.Skipped, e.skipped);
    // Goes over all the slots, not just the named ones, so a skip counted under the wrong reason
    // fails even when the total is right.
    for (uint32_t slot = 0; slot < UNZ_SKIP_SLOTS; ++slot) {
        const auto named = e.skippedFor.find(slot);
        EXPECT_EQ(got.SkippedFor[slot], named == e.skippedFor.end() ? 0 : named->second) << "slot " << slot;
    }
    EXPECT_EQ(got.KeptDamaged, e.keptDamaged);
    EXPECT_EQ(got.WorstMessage, e.worst);
    EXPECT_EQ(got.Extracted, 0); // the caller's to set
}

} // namespace

TEST(UnzFoldReport, FoldsTheReportsOfABatch)
{
    constexpr uint32_t begin = UNZ_ACTION_BEGIN_FILE, progress = UNZ_ACTION_PROGRESS, end = UNZ_ACTION_END_BATCH,
                       message = UNZ_ACTION_MESSAGE, files = UNZ_ACTION_FILE_COUNT, bytes = UNZ_ACTION_BYTE_COUNT,
                       damaged = UNZ_ACTION_CRC_ERROR, skip = UNZ_ACTION_SKIPPED;
    // Two rows traced: of the five skips, two are UNZ_SKIP_EXISTS and 42 falls to slot 0, so the
    // slots hold 2 + 1 + 1 + 1 = 5, the total. Of the five damaged files, flags 0 and 9 don't
    // count, nor does flag 1 with result -1; flag 1 with results 0 and 5 does, giving 2. The
    // gravest message stands second of four, so keeping merely the first or the last would fail.
    const struct {
        const char* what;
        std::vector<Report> reports;
        Expected expected;
    } cases[] = {
        {"no report", {}, {-1, 0, 0, {}, 0, UNZ_MSG_INFO}},
        {"a whole batch",
         {{files, 2}, {bytes, 30}, {begin, 10}, {progress, 10}, {begin, 20}, {progress, 20}, {end, 0}},
         {2, 1, 0, {}, 0, UNZ_MSG_INFO}},
        {"the last count stands, widened without sign",
         {{files, 3}, {files, 0xFFFFFFFFu}},
         {4294967295LL, 0, 0, {}, 0, UNZ_MSG_INFO}},
        {"folders only", {{files, 0}, {bytes, 0}, {end, 0}}, {0, 1, 0, {}, 0, UNZ_MSG_INFO}},
        {"skips by reason, one the header doesn't name in slot 0",
         {{files, 5},
          {skip, UNZ_SKIP_EXISTS},
          {skip, UNZ_SKIP_DAMAGED},
          {skip, UNZ_SKIP_EXISTS},
          {skip, 42},
          {skip, UNZ_SKIP_WRONG_PASSWORD},
          {end, 0}},
         {5,
          1,
          5,
          {{UNZ_SKIP_EXISTS, 2}, {UNZ_SKIP_DAMAGED, 1}, {0, 1}, {UNZ_SKIP_WRONG_PASSWORD, 1}},
          0,
          UNZ_MSG_INFO}},
        {"a damaged file is kept for the answer 1 alone, in a batch that goes on",
         {{damaged, 0, 1}, {damaged, 0, 0}, {damaged, 0, 9}, {damaged, 0, 1, -1}, {damaged, 0, 1, 5}},
         {-1, 0, 0, {}, 2, UNZ_MSG_INFO}},
        {"warnings stay below errors",
         {{message, UNZ_MSG_WARNING}, {message, UNZ_MSG_INFO}},
         {-1, 0, 0, {}, 0, UNZ_MSG_WARNING}},
        {"the gravest class wins, in any order",
         {{message, UNZ_MSG_INVALID_ARCHIVE},
          {message, UNZ_MSG_DISK_FULL},
          {message, UNZ_MSG_NO_ARCHIVE},
          {message, UNZ_MSG_ERROR}},
         {-1, 0, 0, {}, 0, UNZ_MSG_DISK_FULL}},
        {"a class the header doesn't name is an error",
         {{message, UNZ_MSG_WARNING}, {message, 60}},
         {-1, 0, 0, {}, 0, UNZ_MSG_ERROR}},
        {"... and no graver",
         {{message, UNZ_MSG_INVALID_ARCHIVE}, {message, 7}},
         {-1, 0, 0, {}, 0, UNZ_MSG_INVALID_ARCHIVE}},
        {"questions and other reports count nothing",
         {{UNZ_ACTION_PASSWORD, 3, 1},
          {UNZ_ACTION_OVERWRITE, 1, 1},
          {UNZ_ACTION_UNMATCHED, 0, 1},
          {UNZ_ACTION_LIST_ENTRY, 8, 1},
          {0, 4},
          {7, 4},
          {99, 11}},
         {-1, 0, 0, {}, 0, UNZ_MSG_INFO}},
    };
    for (const auto& c : cases) {
        std::vector<TUnzCallbackRecord> records(c.reports.size());
        std::vector<int32_t> results;
        for (size_t i = 0; i < c.reports.size(); ++i) {
            // Zeroes the fields that a case doesn't set, so the folds read no leftovers.
            records[i] = TUnzCallbackRecord{};
            records[i].ActionCode = c.reports[i].action;
            records[i].ValueWord = c.reports[i].value;
            records[i].FlagWord = c.reports[i].flag;
            results.push_back(c.reports[i].result);
        }
        // The folds share these records and take them as const, so the order of the languages
        // doesn't matter.
        for (const auto& [language, fold] : kFolds) {
            // The checks sit in a helper shared by all cases; without the trace a failure wouldn't
            // tell which case or language it came from.
            SCOPED_TRACE(std::string(c.what) + ", in " + language);
            ExpectOutcome(fold(records.data(), results.data(), records.size()), c.expected);
        }
    }
}

TEST(UnzSetText, CutsToTheBufferAndCloses)
{
    using SetText = void (*)(TUnzCallbackRecord*, const char*, size_t);
    // The lambda captures nothing, so it converts to the same plain function pointer as the C
    // setters.
    const std::map<std::string, SetText> setters = {
        {"C++", [](TUnzCallbackRecord* r, const char* t, size_t n) { UnzSetText(r, t, n); }},
        {"C89", SetTextFromC89},
        {"C99", SetTextFromC99}};
    // One byte of the buffer is kept for the closing zero.
    const size_t room = UNZ_TEXT_BUFFER_SIZE - 1;
    // Lengths on both sides of the cut: room - 1 and room fit whole, room + 1 loses one byte, room
    // + 500 loses 500.
    for (const size_t length : {size_t(0), size_t(6), room - 1, room, room + 1, room + 500}) {
        const std::string text(length, 'p');
        for (const auto& [language, set] : setters) {
            SCOPED_TRACE(std::to_string(length) + " bytes, in " + language);
            TUnzCallbackRecord r;
            // A zeroed record would hide a missing terminator; with 'x' everywhere, a zero after
            // the text must have been written by the setter.
            std::memset(&r, 'x', sizeof r); // what was there before
            set(&r, text.data(), text.size());
            const size_t kept = std::min(length, room);
            // Built with an explicit length, so a zero written too early shows up as a difference
            // instead of ending the comparison.
            EXPECT_EQ(std::string(r.TextBuffer, kept), text.substr(0, kept));
            EXPECT_EQ(r.TextBuffer[kept], '\0');
            // Four bytes of 'x', 0x78 each, as the memset left them.
            EXPECT_EQ(r.ValueWord, 0x78787878u); // nothing but the text is touched
        }
    }
}
