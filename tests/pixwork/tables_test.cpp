// The tables seen through the exports that read them, the bitmap model and
// the two small exports every effect relies on.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace test;

TEST(Tables, GetFadeIsTheSumOfTwoTruncatedTermsForEveryInput)
{
    for (int p = 0; p <= 100; ++p)
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(PXW_GetFade(BYTE(a), BYTE(b), BYTE(p)), RefFade(a, b, p))
                    << a << " " << b << " " << p;
}

TEST(Tables, FadeRowsAtTheEdges)
{
    // PXW_GetFade(v, 0, p) reads FadeTable[p][v] alone.
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(PXW_GetFade(BYTE(v), 0, 0), 0);
        EXPECT_EQ(PXW_GetFade(BYTE(v), 0, 100), v);
    }
    EXPECT_EQ(PXW_GetFade(255, 0, 50), 127);
    EXPECT_EQ(PXW_GetFade(99, 0, 1), 0);
    EXPECT_EQ(PXW_GetFade(100, 0, 1), 1);
}

TEST(Tables, PercentTable)
{
    const int cases[][2] = {{0, 0}, {2, 0}, {3, 1}, {128, 50}, {255, 99}};
    for (auto& c : cases)
        EXPECT_EQ(PXW_GetByteToPercent(BYTE(c[0])), c[1]) << c[0];
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(PXW_GetByteToPercent(BYTE(v)), v * 100 / 256);
}

TEST(Tables, PercentOutsideTheTableIsTakenAsTheNearestEnd)
{
    EXPECT_EQ(PXW_GetFade(200, 10, 101), 200);
    EXPECT_EQ(PXW_GetFade(200, 10, 255), 200);
    EXPECT_EQ(PXW_GetFadeColor(0x00102030, 0x00405060, -7), 0x00405060u);
    EXPECT_EQ(PXW_GetFadeColor(0x00102030, 0x00405060, 1000), 0x00102030u);
}

TEST(ClipRect, ClipsOnlyTowardsTheLimit)
{
    struct Case {
        RECT in;
        SIZE limit;
        RECT out;
    } cases[] = {
        {{-5, -3, 120, 90}, {100, 80}, {0, 0, 100, 80}},
        {{150, 10, 200, 20}, {100, 80}, {150, 10, 100, 20}}, // empty, left kept
        {{10, 10, 20, 20}, {100, 80}, {10, 10, 20, 20}},
        {{-10, -10, -5, -5}, {100, 80}, {0, 0, -5, -5}},
    };
    for (auto& c : cases) {
        RECT r = c.in;
        PXW_ClipRect(&r, &c.limit);
        EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(CreateDib24, RowStrideOfWidthsOneToEight)
{
    const int strides[] = {4, 8, 12, 12, 16, 20, 24, 24};
    for (int w = 1; w <= 8; ++w) {
        Bmp b(PXW_create_DIB_24(w, 2, nullptr));
        ASSERT_NE(b.get(), nullptr);
        EXPECT_EQ(b.Stride(), strides[w - 1]);
        EXPECT_EQ(Stride24(w), strides[w - 1]);
        EXPECT_EQ(b.Dib().dsBm.bmBitsPixel, 24);
        EXPECT_EQ(b.Dib().dsBmih.biXPelsPerMeter, 2952);
        EXPECT_EQ(b.Dib().dsBmih.biYPelsPerMeter, 2952);
    }
}

TEST(CreateDib24, TopSourceRowBecomesTheLastMemoryRowWithRedAndBlueSwapped)
{
    const BYTE rgb[] = {11, 12, 13, 21, 22, 23,  // first row: (R1,G1,B1) (R2,G2,B2)
                        31, 32, 33, 41, 42, 43}; // second row
    Bmp b(PXW_create_DIB_24(2, 2, rgb));
    ASSERT_NE(b.get(), nullptr);
    const BYTE expect[] = {33, 32, 31, 43, 42, 41, 0, 0, 13, 12, 11, 23, 22, 21, 0, 0};
    ASSERT_EQ(b.Size(), sizeof expect);
    EXPECT_EQ(std::memcmp(b.Bits(), expect, sizeof expect), 0);
}

TEST(CreateDib24, WithoutSourceWritesNoPixel)
{
    Bmp b(PXW_create_DIB_24(5, 3, nullptr));
    ASSERT_NE(b.get(), nullptr);
    for (BYTE v : b.Bytes())
        ASSERT_EQ(v, 0);
}

TEST(CreateDib24, FailedCreationReturnsNullAndCopiesNothing)
{
    const BYTE rgb[3] = {1, 2, 3};
    EXPECT_EQ(PXW_create_DIB_24(0, 1, rgb), nullptr);
    EXPECT_EQ(PXW_create_DIB_24(1, 0, rgb), nullptr);
    EXPECT_EQ(PXW_create_DIB_24(-1, 1, rgb), nullptr);
}
