#include "support.h"

#include <gtest/gtest.h>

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
