#include "support.h"

#include <gtest/gtest.h>

using namespace test;

namespace {

struct Px3 {
    BYTE b, g, r;
};

Px3 FilterOne(void (*filter)(HBITMAP), Px3 in)
{
    Bmp bmp(1, 1);
    bmp.Fill(in.b, in.g, in.r);
    filter(bmp);
    const BYTE* p = bmp.Px(0, 0);
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(GrayScale, Cases)
{
    struct Case {
        Px3 in;
        BYTE grey;
    } cases[] = {
        {{255, 255, 255}, 254}, {{0, 0, 255}, 76},  {{0, 255, 0}, 150}, {{255, 0, 0}, 28},
        {{200, 150, 100}, 140}, {{254, 254, 254}, 252}, {{252, 252, 252}, 250},
        {{0, 0, 0}, 0},         {{100, 100, 100}, 100}, {{200, 200, 200}, 200},
    };
    for (auto& c : cases) {
        Px3 out = FilterOne(PXW_BitmapToGrayScale, c.in);
        EXPECT_EQ(out.b, c.grey);
        EXPECT_EQ(out.g, c.grey);
        EXPECT_EQ(out.r, c.grey);
    }
}

TEST(GrayScale, OnlyZeroHundredAndTwoHundredAreFixedPoints)
{
    for (int v = 0; v < 256; ++v) {
        Px3 out = FilterOne(PXW_BitmapToGrayScale, {BYTE(v), BYTE(v), BYTE(v)});
        EXPECT_EQ(out.b == v, v == 0 || v == 100 || v == 200) << v;
    }
}

TEST(ChannelFilters, KeepOneChannel)
{
    const Px3 in{10, 20, 30};
    Px3 r = FilterOne(PXW_BitmapToRed, in), g = FilterOne(PXW_BitmapToGreen, in),
        b = FilterOne(PXW_BitmapToBlue, in);
    EXPECT_TRUE(r.b == 0 && r.g == 0 && r.r == 30);
    EXPECT_TRUE(g.b == 0 && g.g == 20 && g.r == 0);
    EXPECT_TRUE(b.b == 10 && b.g == 0 && b.r == 0);
}

TEST(ChannelFilters, WholeBitmapWalkedPaddingKept)
{
    std::mt19937 rng(7);
    Bmp bmp(5, 4);
    bmp.Randomize(rng);
    const auto before = bmp.Bytes();
    PXW_BitmapToRed(bmp);
    PXW_BitmapToGreen(bmp);
    const auto after = bmp.Bytes();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < bmp.Stride(); ++k) {
            const size_t i = size_t(r * bmp.Stride() + k);
            EXPECT_EQ(after[i], k < 15 ? 0 : before[i]);
        }
}

TEST(ChannelFilters, ShallowBitmapsAndBadHandlesUntouched)
{
    std::mt19937 rng(8);
    for (int bits : {8, 16}) {
        Bmp bmp(6, 3, bits);
        bmp.Randomize(rng);
        const auto before = bmp.Bytes();
        for (auto f : {PXW_BitmapToGrayScale, PXW_BitmapToRed, PXW_BitmapToGreen, PXW_BitmapToBlue})
            f(bmp);
        EXPECT_EQ(bmp.Bytes(), before) << bits;
    }
    int local = 0;
    for (auto f : {PXW_BitmapToGrayScale, PXW_BitmapToRed, PXW_BitmapToGreen, PXW_BitmapToBlue}) {
        f(nullptr);
        f(reinterpret_cast<HBITMAP>(&local));
    }
    EXPECT_EQ(local, 0);
}

TEST(ChannelFilters, ThirtyTwoBitWalksThreeBytePixelsOverThreeWidthBytes)
{
    std::mt19937 rng(9);
    Bmp bmp(4, 2, 32);
    bmp.Randomize(rng);
    const auto before = bmp.Bytes();
    PXW_BitmapToBlue(bmp);
    const auto after = bmp.Bytes();
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 16; ++k) {
            const size_t i = size_t(r * 16 + k);
            if (k < 12)
                EXPECT_EQ(after[i], k % 3 == 0 ? before[i] : 0);
            else
                EXPECT_EQ(after[i], before[i]);
        }
}
