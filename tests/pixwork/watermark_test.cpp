/*
 * Checks the checkerboard stamp through the exported call and row by row through its kernels. A
 * square whose row plus column is odd takes the mark's blue byte in all three channels; everything
 * else in the target keeps its bytes. Expected bytes are worked out from a copy of the target, and
 * whole buffers are compared, so a stray write into padding or past the overlap shows up too.
 */
#include "support.h"

#include "stamp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace test;

TEST(WaterMark, CheckerboardOfTheMarksBlueByte)
{
    Bmp t(4, 2), m(4, 2);
    t.Fill(0, 0, 255);
    m.Fill(10, 20, 30);
    const auto markBefore = m.Bytes();
    PXW_AddWaterMark(t, m, 77);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            // Stamped squares grey with the mark's blue; the others red.
            EXPECT_EQ(Pix(t.Px(r, c)), (r + c) % 2 ? 0x0A0A0Au : 0xFF0000u) << r << "," << c;
        }
    EXPECT_EQ(m.Bytes(), markBefore);
}

TEST(WaterMark, OverlapOnlyAndIgnoredArgument)
{
    std::mt19937 rng(51);
    // Mark smaller than the target, larger, and the same size; for 7x5 with a 3x2 mark only 3
    // columns of 2 rows may change.
    for (auto dims : {std::vector<int>{7, 5, 3, 2}, {3, 2, 7, 5}, {5, 5, 5, 5}}) {
        Bmp t(dims[0], dims[1]), m(dims[2], dims[3]);
        t.Randomize(rng);
        m.Randomize(rng);
        auto expect = t.Bytes();
        const int n = std::min(dims[0], dims[2]), rows = std::min(dims[1], dims[3]);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < n; ++c)
                if ((r + c) % 2)
                    for (int k = 0; k < 3; ++k)
                        expect[size_t(r * t.Stride() + 3 * c + k)] = m.Px(r, c)[0];
        const auto start = t.Bytes();
        PXW_AddWaterMark(t, m, 0);
        EXPECT_EQ(t.Bytes(), expect);
        // Both calls start from the same pixels, so equal results show that the last argument has
        // no effect.
        t.SetBytes(start);
        PXW_AddWaterMark(t, m, -999);
        EXPECT_EQ(t.Bytes(), expect);
    }
}

TEST(WaterMark, BadHandlesLeaveTheTarget)
{
    Bmp t(3, 3), m(3, 3);
    t.Fill(1, 2, 3);
    m.Fill(9, 9, 9);
    const auto before = t.Bytes();
    int local = 0;
    PXW_AddWaterMark(t, reinterpret_cast<HBITMAP>(&local), 0);
    PXW_AddWaterMark(t, nullptr, 0);
    PXW_AddWaterMark(nullptr, m, 0);
    EXPECT_EQ(t.Bytes(), before);
}

// Every path against the pixel walk: rows of every length up to a few
// steps of the widest path, both phases, at every byte alignment, each
// leaving the bytes around the row alone; and in place, the mark being the
// target row itself.
TEST(StampKernels, EveryPathMatchesThePixelWalk)
{
    std::mt19937 rng(52);
    const auto kernels = pxw::StampRowKernels();
    // The reference is the last kernel in the list, so the pixel walk must stay at the end.
    const auto& walk = kernels.back();
    for (size_t pixels = 0; pixels <= 100; ++pixels)
        for (size_t shift = 0; shift < 4; ++shift)
            for (bool odd : {false, true}) {
                // The 8 spare bytes leave at least 5 after the row at the largest shift, 3, where
                // an overrun would show.
                const auto before = RandomBytes(3 * pixels + 8, rng);
                const auto mark = RandomBytes(3 * pixels + 8, rng);
                auto expect = before;
                walk.run(expect.data() + shift, mark.data() + shift, pixels, odd);
                // Worked out without any kernel, so this also checks the walk itself; odd doubles
                // as the first stamped pixel, 0 or 1.
                auto expectInPlace = before;
                for (size_t j = odd; j < pixels; j += 2)
                    std::fill_n(expectInPlace.begin() + long(shift + 3 * j), 3, before[shift + 3 * j]);
                for (const auto& k : kernels) {
                    auto got = before;
                    k.run(got.data() + shift, mark.data() + shift, pixels, odd);
                    ASSERT_EQ(got, expect)
                        << k.name << " " << pixels << " pixels, shift " << shift << (odd ? " odd" : " even");
                    got = before;
                    k.run(got.data() + shift, got.data() + shift, pixels, odd);
                    ASSERT_EQ(got, expectInPlace) << k.name << " in place " << pixels;
                }
            }
}

TEST(WaterMark, MarkThatIsTheTarget)
{
    std::mt19937 rng(53);
    Bmp t(37, 5);
    t.Randomize(rng);
    auto expect = t.Bytes();
    // Row 0 starts at column 1 and row 1 at column 0, which keeps row plus column odd.
    for (int r = 0; r < 5; ++r)
        for (int c = (r + 1) % 2; c < 37; c += 2)
            for (int k = 0; k < 3; ++k)
                expect[size_t(r * t.Stride() + 3 * c + k)] = t.Px(r, c)[0];
    PXW_AddWaterMark(t, t, 0);
    EXPECT_EQ(t.Bytes(), expect);
}
