#include "support.h"

#include "resample.h"
#include "simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace test;

namespace {

// What makes a sequence of source positions a nearest-neighbour walk from
// src to dst pixels: it starts at 0, never goes back, stays inside the
// source, and output pixel i takes a source pixel at most one away from
// i*src/dst (the float walk can fall a whole pixel short), shrinking never
// past it.  Enlarging, it moves by 0 or 1, ends at the last source pixel
// and repeats each other one dst/src times, rounded either way; shrinking,
// it moves by src/dst, rounded either way.
::testing::AssertionResult NearestNeighbourWalk(const std::vector<int>& seq, int src, int dst)
{
    auto fail = [&](const char* what, size_t i) {
        return ::testing::AssertionFailure() << src << "->" << dst << ": " << what << " at " << i;
    };
    if (seq.size() != size_t(dst))
        return fail("length", seq.size());
    if (seq[0] != 0)
        return fail("first", 0);
    std::vector<int> repeats(size_t(src), 0);
    for (size_t i = 0; i < seq.size(); ++i) {
        if (seq[i] < 0 || seq[i] >= src)
            return fail("outside the source", i);
        ++repeats[size_t(seq[i])];
        const int64_t at = int64_t(i) * src; // dst times i*src/dst
        if (int64_t(seq[i] + 1) * dst < at || int64_t(seq[i] - 1) * dst > at)
            return fail("more than a pixel away", i);
        if (dst < src && int64_t(seq[i]) * dst > at)
            return fail("past the position", i);
        if (i == 0)
            continue;
        const int step = seq[i] - seq[i - 1];
        const bool fits = dst >= src ? step == 0 || step == 1 : step == src / dst || step == (src + dst - 1) / dst;
        if (!fits)
            return fail("step", i);
    }
    if (dst >= src) {
        if (seq.back() != src - 1)
            return fail("last", seq.size() - 1);
        for (int k = 0; k + 1 < src; ++k)
            if (repeats[size_t(k)] < dst / src || repeats[size_t(k)] > (dst + src - 1) / src)
                return fail("repeats of source pixel", size_t(k));
    }
    return ::testing::AssertionSuccess();
}

// Resizes a one-row (or, with `rows`, one-column) packed buffer whose
// pixels hold their own index and reads back which source pixel each output
// pixel took.
std::vector<int> Sampled(int src, int dst, bool rows)
{
    std::vector<BYTE> line(size_t(3 * src));
    for (int i = 0; i < src; ++i)
        line[size_t(3 * i)] = BYTE(i);
    BYTE* out = nullptr;
    EXPECT_EQ(rows ? PXW_ReSizeData(line.data(), 1, src, 1, dst, &out)
                   : PXW_ReSizeData(line.data(), src, 1, dst, 1, &out),
              1);
    std::vector<int> seq;
    for (int i = 0; i < dst; ++i)
        seq.push_back(out[3 * i]);
    delete[] out;
    return seq;
}

std::vector<int> Columns(int src, int dst)
{
    return Sampled(src, dst, false);
}
std::vector<int> Rows(int src, int dst)
{
    return Sampled(src, dst, true);
}

using pxw::RowGather;

constexpr unsigned kPairs = 1u << RowGather::kShufflePairs, kShuffle = 1u << RowGather::kShuffle;

// Of the given shuffle paths, those this processor runs.
unsigned OnThisCpu(unsigned paths)
{
    return paths & ((pxw::CpuHasSsse3() ? kShuffle : 0) | (pxw::CpuHasAvx2() && pxw::CpuHasSsse3() ? kPairs : 0));
}

// Gathers one row of random pixels from src to dst columns by every path
// the plan allows and compares each with the pixel-by-pixel copy along the
// walk.  The buffers are exactly as long as the rows, so the
// sanitizers see any load or store past them.  Returns the shuffle paths
// that ran, as bits.
unsigned GatherMatchesTheLiteralWalk(int src, int dst, std::mt19937& rng)
{
    std::vector<int32_t> column(size_t(dst), 0);
    pxw::SampleIndices(src, dst, column.data());
    EXPECT_TRUE(NearestNeighbourWalk(column, src, dst));

    const auto source = RandomBytes(size_t(3 * src), rng);
    std::vector<BYTE> expect(size_t(3 * dst));
    for (int k = 0; k < dst; ++k)
        std::copy_n(&source[size_t(3 * column[size_t(k)])], 3, &expect[size_t(3 * k)]);
    RowGather gather;
    EXPECT_TRUE(gather.Plan(column.data(), size_t(dst), src));
    unsigned ran = 0;
    for (auto path : {RowGather::kShufflePairs, RowGather::kShuffle, RowGather::kWalk}) {
        if (!gather.Has(path))
            continue;
        std::vector<BYTE> got(expect.size());
        gather.Run(path, source.data(), got.data());
        EXPECT_EQ(got, expect) << "path " << path << ", " << src << "->" << dst;
        ran |= path == RowGather::kWalk ? 0 : 1u << path;
    }
    return ran;
}

} // namespace

TEST(Resize, SamplingCases)
{
    struct Case {
        int src, dst;
        std::vector<int> seq;
    } cases[] = {
        {2, 4, {0, 0, 1, 1}},
        {3, 5, {0, 1, 1, 2, 2}},
        {3, 7, {0, 0, 1, 1, 2, 2, 2}},
        {4, 10, {0, 0, 1, 1, 1, 2, 2, 3, 3, 3}},
        {10, 4, {0, 2, 5, 7}},
        {10, 5, {0, 2, 4, 6, 8}},
        {7, 3, {0, 2, 4}},
        {5, 5, {0, 1, 2, 3, 4}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Columns(c.src, c.dst), c.seq) << c.src << "->" << c.dst;
        EXPECT_EQ(Rows(c.src, c.dst), c.seq) << c.src << "->" << c.dst;
    }
}

TEST(Resize, EveryPairIsANearestNeighbourWalkInsideTheSource)
{
    // Pairs up to 255 through the exports, columns and rows alike, and
    // through each row path; the float walk may fall short of the last
    // source pixel, which must then be used.  Enlarging takes every
    // shuffle path the processor has once both rows reach 16 bytes.
    std::mt19937 rng(40);
    for (int src = 1; src < 256; src += 3)
        for (int dst = 1; dst < 256; dst += 2) {
            const auto columns = Columns(src, dst);
            ASSERT_TRUE(NearestNeighbourWalk(columns, src, dst));
            ASSERT_EQ(Rows(src, dst), columns) << src << "->" << dst;
            const unsigned ran = GatherMatchesTheLiteralWalk(src, dst, rng);
            if (dst >= src && 3 * src >= 16 && 3 * dst >= 16) {
                ASSERT_EQ(ran, OnThisCpu(kPairs | kShuffle)) << src << "->" << dst;
            }
        }
}

TEST(Resize, RowPathsOnPictureSizes)
{
    // Which shuffles apply: up to three loads per 16 output bytes
    // (shrinking to a third at most), for the pairs too, a source row of as
    // many loads and an output row of 16 bytes.
    struct Case {
        int src, dst;
        unsigned paths;
    } cases[] = {
        {640, 1920, kPairs | kShuffle},
        {1920, 3840, kPairs | kShuffle},
        {1000, 1001, kPairs | kShuffle},
        {1280, 1280, kPairs | kShuffle},
        {6, 200, kPairs | kShuffle},
        {3840, 1280, kPairs | kShuffle},
        {3840, 1920, kPairs | kShuffle},
        {17, 6, kPairs | kShuffle},
        {3840, 1000, 0},
        {3840, 640, 0},
        {5, 200, 0},
        {16, 5, 0},
    };
    std::mt19937 rng(43);
    for (auto& c : cases)
        EXPECT_EQ(GatherMatchesTheLiteralWalk(c.src, c.dst, rng), OnThisCpu(c.paths)) << c.src << "->" << c.dst;
}

TEST(Resize, ReSizeDataLayoutAndFailures)
{
    std::mt19937 rng(41);
    auto src = RandomBytes(5 * 3 * 3, rng);
    BYTE* out = nullptr;
    ASSERT_EQ(PXW_ReSizeData(src.data(), 5, 3, 2, 2, &out), 1);
    // Columns 0 and 2 (5 -> 2 gives 0, 2), rows 0 and 1 (3 -> 2 gives 0, 1).
    const int cols[2] = {0, 2}, rows[2] = {0, 1};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(out[r * 6 + c * 3 + k], src[size_t(rows[r] * 15 + cols[c] * 3 + k)]);
    delete[] out;

    EXPECT_EQ(PXW_ReSizeData(src.data(), 5, 3, 2, 2, nullptr), 0);
    for (auto dims : {std::vector<int>{0, 3, 2, 2}, {5, 3, 0, 2}, {5, 3, 2, -1}, {-5, 3, 2, 2}}) {
        BYTE* none = reinterpret_cast<BYTE*>(&rng);
        EXPECT_EQ(PXW_ReSizeData(src.data(), dims[0], dims[1], dims[2], dims[3], &none), 0);
    }
}

TEST(Resize, ResizeImageMakesANewBitmap)
{
    std::mt19937 rng(42);
    Bmp src(7, 4);
    src.Randomize(rng);
    const auto before = src.Bytes();
    Bmp same(PXW_ResizeImage(src, 7, 4));
    ASSERT_NE(same.get(), nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(Pix(same.Px(r, c)), Pix(src.Px(r, c)));

    Bmp small(PXW_ResizeImage(src, 5, 3));
    ASSERT_NE(small.get(), nullptr);
    EXPECT_EQ(small.Width(), 5);
    EXPECT_EQ(small.Stride(), 16);
    // 7 -> 5 steps 1.4 source columns: 0, 1.4, 2.8, 4.2, 5.6 truncated;
    // 4 -> 3 steps 1.33 rows: 0, 1.33, 2.67.
    const int cols[] = {0, 1, 2, 4, 5}, rows[] = {0, 1, 2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(Pix(small.Px(r, c)), Pix(src.Px(rows[r], cols[c])));
    EXPECT_EQ(src.Bytes(), before);

    int local = 0;
    EXPECT_EQ(PXW_ResizeImage(reinterpret_cast<HBITMAP>(&local), 5, 3), nullptr);
    EXPECT_EQ(PXW_ResizeImage(nullptr, 5, 3), nullptr);
    EXPECT_EQ(PXW_ResizeImage(src, 0, 3), nullptr);
}

TEST(Resize, WholePicturesAtBenchmarkSizesFollowTheWalk)
{
    // Shrinking to a third and back, rows with padding, through both
    // exports: every output byte, in memory fresh from the system or used
    // before, is the sampled source byte or (in a bitmap) cleared padding.
    struct Case {
        int w, h, nw, nh;
    } cases[] = {{3842, 2161, 1281, 720}, {1281, 720, 3842, 2161}};
    std::mt19937 rng(44);
    for (const Case& c : cases) {
        Bmp src(c.w, c.h);
        src.Randomize(rng);
        const BYTE* const bits = src.Bits();
        const size_t stride = size_t(src.Stride()), rowBytes = size_t(3 * c.nw);
        std::vector<BYTE> packed;
        for (int r = 0; r < c.h; ++r)
            packed.insert(packed.end(), bits + r * stride, bits + r * stride + 3 * c.w);
        std::vector<int32_t> cols(size_t(c.nw), 0), rows(size_t(c.nh), 0);
        pxw::SampleIndices(c.w, c.nw, cols.data());
        pxw::SampleIndices(c.h, c.nh, rows.data());
        std::vector<BYTE> expect;
        for (int32_t r : rows)
            for (int32_t k : cols)
                expect.insert(expect.end(), bits + r * stride + 3 * k, bits + r * stride + 3 * k + 3);

        BYTE* out = nullptr;
        ASSERT_EQ(PXW_ReSizeData(packed.data(), c.w, c.h, c.nw, c.nh, &out), 1);
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out)) << c.w << "->" << c.nw;
        delete[] out;

        Bmp got(PXW_ResizeImage(src, c.nw, c.nh));
        ASSERT_NE(got.get(), nullptr);
        const BYTE* row = got.Bits();
        const size_t gotStride = size_t(got.Stride());
        for (int r = 0; r < c.nh; ++r, row += gotStride) {
            ASSERT_TRUE(std::equal(row, row + rowBytes, &expect[r * rowBytes])) << r;
            ASSERT_TRUE(std::all_of(row + rowBytes, row + gotStride, [](BYTE b) { return b == 0; }));
        }
    }
}
