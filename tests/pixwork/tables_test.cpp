// The tables seen through the exports that read them, the bitmap model and
// the two small exports every effect relies on.
#include "support.h"

#include "swap_kernels.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace test;

namespace {

int Fade(int a, int b, int p)
{
    return PXW_GetFade(BYTE(a), BYTE(b), BYTE(p));
}

} // namespace

TEST(Tables, FadeAtKnownPoints)
{
    // Worked by hand: a carries p, b the rest, each term truncated.
    const struct {
        int a, b, p, fade;
    } cases[] = {
        {37, 201, 0, 201},                  // b alone
        {37, 201, 100, 37},                 // a alone
        {255, 255, 50, 254},                // 127.5 + 127.5, both halves truncated
        {255, 0, 50, 127},   {1, 1, 50, 0}, // 0.5 + 0.5: nothing is left of either
        {100, 200, 30, 170},                // 30 + 140
        {200, 100, 99, 199},                // 198 + 1
        {3, 7, 33, 4},                      // 0.99 + 4.69: 4, one below the blend's 5.68
        {99, 0, 1, 0},                      // 0.99
        {100, 0, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fade(c.a, c.b, c.p), c.fade) << c.a << " " << c.b << " " << c.p;
}

// Over every input: the ends give one value untouched, swapping the values
// and the shares changes nothing, more of either value never gives less,
// and the two truncations leave the result at the exact blend
// (a*p + b*(100-p)) / 100 or at most one below it.
TEST(Tables, FadeOverEveryInputKeepsToTheBlend)
{
    for (int p = 0; p <= 100; ++p)
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const int f = Fade(a, b, p);
                if (p == 100 || p == 0) {
                    ASSERT_EQ(f, p ? a : b) << a << " " << b << " " << p;
                }
                const int blend100 = a * p + b * (100 - p); // 100 times the exact blend
                ASSERT_LE(100 * f, blend100) << a << " " << b << " " << p;
                ASSERT_GT(100 * (f + 2), blend100) << a << " " << b << " " << p;
                ASSERT_EQ(Fade(b, a, 100 - p), f) << a << " " << b << " " << p;
                if (a > 0) {
                    ASSERT_GE(f, Fade(a - 1, b, p)) << a << " " << b << " " << p;
                }
            }
}

TEST(Tables, PercentTable)
{
    // value*100/256, worked by hand: 5100/256 = 19.9, 19100/256 = 74.6.
    const int cases[][2] = {{0, 0}, {2, 0}, {3, 1}, {51, 19}, {64, 25}, {128, 50}, {191, 74}, {192, 75}, {255, 99}};
    for (auto& c : cases)
        EXPECT_EQ(PXW_GetByteToPercent(BYTE(c[0])), c[1]) << c[0];
    // 256 values onto 100 percents: up by 0 or 1 at each step, so every
    // percent from 0 to 99 is some byte's.
    for (int v = 1; v < 256; ++v) {
        const int step = PXW_GetByteToPercent(BYTE(v)) - PXW_GetByteToPercent(BYTE(v - 1));
        EXPECT_GE(step, 0) << v;
        EXPECT_LE(step, 1) << v;
    }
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
        EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(CreateDib24, RowStrideOfWidthsOneToEight)
{
    // 3 bytes a pixel, each row rounded up to a multiple of 4; 75 dots per
    // inch (an inch is 0.0254 m: 2952.76 a metre, truncated).
    const int strides[] = {4, 8, 12, 12, 16, 20, 24, 24};
    const LONG dotsPerMetre = LONG(75 / 0.0254);
    for (int w = 1; w <= 8; ++w) {
        Bmp b(PXW_create_DIB_24(w, 2, nullptr));
        ASSERT_NE(b.get(), nullptr);
        EXPECT_EQ(b.Stride(), strides[w - 1]);
        EXPECT_EQ(b.Dib().dsBm.bmBitsPixel, 24);
        EXPECT_EQ(b.Dib().dsBmih.biXPelsPerMeter, dotsPerMetre);
        EXPECT_EQ(b.Dib().dsBmih.biYPelsPerMeter, dotsPerMetre);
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

// Every path of the red-blue swap against the pixel walk, on rows of every
// length up to a few steps of the widest path at every byte alignment, each
// leaving the bytes around the row alone.
TEST(SwapKernels, EveryPathMatchesThePixelWalk)
{
    std::mt19937 rng(12);
    const auto kernels = pxw::SwapRedBlueRowKernels();
    for (size_t pixels = 0; pixels <= 100; ++pixels)
        for (size_t shift = 0; shift < 4; ++shift) {
            const auto source = RandomBytes(3 * pixels + 8, rng);
            const auto before = RandomBytes(3 * pixels + 8, rng);
            auto expect = before;
            for (size_t i = 0; i < pixels; ++i)
                for (size_t k = 0; k < 3; ++k)
                    expect[shift + 3 * i + k] = source[shift + 3 * i + 2 - k];
            for (const auto& k : kernels) {
                auto got = before;
                k.run(got.data() + shift, source.data() + shift, pixels);
                ASSERT_EQ(got, expect) << k.name << " " << pixels << " pixels, shift " << shift;
            }
        }
}
