// The plan for an entry, asked without decoding anything: which way each
// kind of entry is decoded on a machine with and without a core to spare.
#include "archive.h"
#include "entry_plan.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using unz::DecodePath;

struct Case {
    const char* what;
    uint16_t method;
    uint64_t size, stored;
    bool ahead, writes, spareCore, streamsFast;
    DecodePath path, streamed;
};

constexpr uint64_t kMiB = 1u << 20;
constexpr uint64_t kWholeLimit = 64 * kMiB;

unz::Entry EntryOf(const Case& c)
{
    unz::Entry e;
    e.method = c.method;
    e.size = c.size;
    e.compressedSize = c.stored;
    return e;
}

} // namespace

TEST(UnzEntryPlan, EachEntryTakesItsPath)
{
    constexpr DecodePath A = DecodePath::Ahead, M = DecodePath::WholeMemory, F = DecodePath::WholeMapped,
                         P = DecodePath::Piped, S = DecodePath::Streamed;
    const Case cases[] = {
        {"decoded ahead", 8, 1000, 400, true, true, true, false, A, S},
        {"small deflate", 8, 1000, 400, false, true, true, false, M, S},
        {"large deflate, one call faster", 8, 10 * kMiB, kMiB, false, true, true, false, M, P},
        {"large deflate, streaming as fast", 8, 10 * kMiB, kMiB, false, true, true, true, P, P},
        {"large deflate, no spare core", 8, 10 * kMiB, kMiB, false, true, false, true, M, S},
        {"deflate beyond memory, written", 8, 2 * kWholeLimit, kMiB, false, true, true, false, F, P},
        {"deflate beyond memory, tested", 8, 2 * kWholeLimit, kMiB, false, false, true, false, P, P},
        {"deflate claiming more than it can hold", 8, 2000 * kMiB, kMiB, false, true, true, false, P, P},
        {"small stored", 0, 1000, 1000, false, true, true, false, S, S},
        {"large stored", 0, 10 * kMiB, 10 * kMiB, false, true, true, false, P, P},
        {"large bzip2, no spare core", 12, 10 * kMiB, kMiB, false, true, false, false, S, S},
    };
    for (const Case& c : cases) {
        const unz::Machine machine{c.spareCore, true, c.streamsFast, kWholeLimit};
        const unz::EntryPlan plan = unz::PlanEntry(EntryOf(c), unz::PlanInputs{c.stored, c.ahead, c.writes}, machine);
        EXPECT_EQ(plan.path, c.path) << c.what;
        EXPECT_EQ(plan.streamed, c.streamed) << c.what;
    }
}

// Without the one-call decoder, deflate streams like any other method.
TEST(UnzEntryPlan, WithoutTheOneCallDecoderDeflateStreams)
{
    unz::Entry e;
    e.method = 8;
    e.size = 1000;
    e.compressedSize = 400;
    const unz::Machine machine{true, false, false, kWholeLimit};
    EXPECT_EQ(unz::PlanEntry(e, unz::PlanInputs{400, false, true}, machine).path, DecodePath::Streamed);
}

// A large bzip2 or xz entry decodes in parts on the cores there are,
// unless the caller says otherwise (no split, one core), threads decode
// other entries ahead, or the entry is small, decoded ahead, or of a
// method without parts.
TEST(UnzEntryPlan, LargeBzip2AndXzSplitWhereAllowed)
{
    struct Split {
        const char* what;
        uint16_t method;
        uint64_t size;
        bool ahead, splits, oneCore;
        DecodePath path;
        unsigned helpers;
        bool othersAhead = false; // threads decode other entries ahead
    };
    constexpr DecodePath A = DecodePath::Ahead, T = DecodePath::Split, P = DecodePath::Piped, S = DecodePath::Streamed;
    const Split cases[] = {
        {"large bzip2", 12, 10 * kMiB, false, true, false, T, 2},
        {"large xz", 95, 10 * kMiB, false, true, false, T, 2},
        {"large bzip2, no split", 12, 10 * kMiB, false, false, false, P, 0},
        {"large bzip2, one core", 12, 10 * kMiB, false, true, true, S, 0},
        {"large xz, one core", 95, 10 * kMiB, false, false, true, S, 0},
        {"small bzip2", 12, 100000, false, true, false, S, 0},
        {"bzip2 decoded ahead", 12, 10 * kMiB, true, true, false, A, 0},
        {"large LZMA", 14, 10 * kMiB, false, true, false, P, 0},
        {"large bzip2, other entries decoding ahead", 12, 10 * kMiB, false, true, false, P, 0, true},
    };
    for (const Split& c : cases) {
        unz::Entry e;
        e.method = c.method;
        e.size = c.size;
        e.compressedSize = c.size / 4;
        unz::Machine machine{true, true, false, kWholeLimit, 2};
        if (c.oneCore)
            machine = unz::OneCore(machine);
        const unz::EntryPlan plan =
            unz::PlanEntry(e, unz::PlanInputs{e.compressedSize, c.ahead, true, c.splits, c.othersAhead}, machine);
        EXPECT_EQ(plan.path, c.path) << c.what;
        EXPECT_EQ(plan.helpers, c.helpers) << c.what;
    }
}
