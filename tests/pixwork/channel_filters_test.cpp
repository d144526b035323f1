/*
 * Checks the grey and single-channel filters at two levels: the PXW_ calls on small bitmaps, and
 * the row kernels on plain byte buffers. Expected values are written by hand, read from the effect
 * tables or produced by a simple reference walk. Kernels change a row in place, so each one gets a
 * fresh copy of the same input and its whole buffer is compared, including bytes outside the row.
 * Random input comes from fixed seeds, so a failing case can be repeated.
 */
#include "support.h"

#include "channel_kernels.h"
#include "grey_kernels.h"
#include "tables.h"

#include <gtest/gtest.h>

using namespace test;

namespace {

// Fields follow the byte order of a pixel in memory, so {0, 0, 255} is pure red.
struct Px3 {
    BYTE b, g, r;
};

// The fast grey paths this processor runs: all but the table walk, last.
std::vector<pxw::Kernel<pxw::GreyRowFn>> FastGreyKernels()
{
    // Dropping the last element depends on the list's order: with the table walk elsewhere, a fast
    // path would go untested and the table walk would be compared with itself.
    auto kernels = pxw::GreyRowKernels();
    kernels.pop_back();
    return kernels;
}

// Runs a filter on a 1 x 1 bitmap and reads back the single pixel, so a case depends on nothing
// but its colour.
Px3 FilterOne(void(PXW_CALL* filter)(HBITMAP), Px3 in)
{
    Bmp bmp(1, 1);
    bmp.Fill(in.b, in.g, in.r);
    filter(bmp);
    const BYTE* p = bmp.Px(0, 0);
    return {p[0], p[1], p[2]};
}

} // namespace

// White gives 254, not 255, because each channel's share is rounded down before the sum: 76 + 150
// + 28.
TEST(GrayScale, Cases)
{
    struct Case {
        Px3 in;
        BYTE grey;
    } cases[] = {
        {{255, 255, 255}, 254}, {{0, 0, 255}, 76},      {{0, 255, 0}, 150},     {{255, 0, 0}, 28},
        {{200, 150, 100}, 140}, {{254, 254, 254}, 252}, {{252, 252, 252}, 250}, {{0, 0, 0}, 0},
        {{100, 100, 100}, 100}, {{200, 200, 200}, 200},
    };
    for (auto& c : cases) {
        Px3 out = FilterOne(PXW_BitmapToGrayScale, c.in);
        EXPECT_EQ(out.b, c.grey);
        EXPECT_EQ(out.g, c.grey);
        EXPECT_EQ(out.r, c.grey);
    }
}

// Any other grey shifts when filtered, so repeated runs keep changing a picture: 255 becomes 254,
// then 252, then 250.
TEST(GrayScale, OnlyZeroHundredAndTwoHundredAreFixedPoints)
{
    std::vector<int> fixed;
    for (int v = 0; v < 256; ++v)
        if (FilterOne(PXW_BitmapToGrayScale, {BYTE(v), BYTE(v), BYTE(v)}).b == v)
            fixed.push_back(v);
    EXPECT_EQ(fixed, (std::vector<int>{0, 100, 200}));
}

TEST(GreyKernels, OneMultiplyPerChannelGivesEveryTableEntry)
{
    // The tables' own values are pinned by GrayScale.Cases; here the fast
    // paths' multiplier must reproduce every entry.
    struct Case {
        int weight;
        const BYTE* table;
    } cases[] = {{pxw::kGreyRedWeight, pxw::EffectTables::GreyRedTable},
                 {pxw::kGreyGreenWeight, pxw::EffectTables::GreyGreenTable},
                 {pxw::kGreyBlueWeight, pxw::EffectTables::GreyBlueTable}};
    // The product is scaled by 65536, and the shift drops the fraction. The result must match the
    // table's rounding exactly, since an error of one in any entry would change the grey sum.
    for (auto& c : cases)
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ((v * pxw::GreyMultiplier(c.weight)) >> 16, c.table[v]) << c.weight << " " << v;
}

// Every fast path against the table walk, on every 24-bit colour: one
// row of the 65536 green-blue pairs for each red value.
TEST(GreyKernels, EveryPathMatchesTheTableWalkOnAllColours)
{
    const auto kernels = FastGreyKernels();
    const size_t pixels = 65536;
    std::vector<BYTE> colours(3 * pixels), expect, got;
    for (int red = 0; red < 256; ++red) {
        // The low byte of i is blue and the high byte green: i = 0x1234 gives blue 0x34 and green
        // 0x12. With the outer loop over red, this covers all 16,777,216 colours.
        for (size_t i = 0; i < pixels; ++i) {
            colours[3 * i] = BYTE(i);
            colours[3 * i + 1] = BYTE(i >> 8);
            colours[3 * i + 2] = BYTE(red);
        }
        expect = colours;
        pxw::GreyRowScalar(expect.data(), pixels);
        for (const auto& k : kernels) {
            got = colours;
            k.run(got.data(), pixels);
            ASSERT_TRUE(got == expect) << k.name << " red " << red;
        }
    }
}

// Rows of every length up to a few steps of the widest path, at every
// byte alignment: each path leaves the bytes around the row alone.
TEST(GreyKernels, EveryPathOnRowEndsAndAlignments)
{
    std::mt19937 rng(11);
    const auto kernels = FastGreyKernels();
    for (size_t pixels = 0; pixels <= 100; ++pixels)
        for (size_t shift = 0; shift < 4; ++shift) {
            // The 8 spare bytes leave room on both sides: with a shift of 3, five bytes still
            // follow the row. At zero pixels the whole buffer must stay as it was.
            const auto before = RandomBytes(3 * pixels + 8, rng);
            auto expect = before;
            pxw::GreyRowScalar(expect.data() + shift, pixels);
            for (const auto& k : kernels) {
                auto got = before;
                k.run(got.data() + shift, pixels);
                ASSERT_EQ(got, expect) << k.name << " " << pixels << " pixels, shift " << shift;
            }
        }
}

TEST(ChannelFilters, KeepOneChannel)
{
    // Three different nonzero values make a swapped or wrongly cleared channel show up.
    const Px3 in{10, 20, 30};
    const struct {
        const char* what;
        void(PXW_CALL* filter)(HBITMAP);
        Px3 out;
    } cases[] = {{"red", PXW_BitmapToRed, {0, 0, 30}},
                 {"green", PXW_BitmapToGreen, {0, 20, 0}},
                 {"blue", PXW_BitmapToBlue, {10, 0, 0}}};
    for (const auto& c : cases) {
        const Px3 out = FilterOne(c.filter, in);
        EXPECT_EQ(out.b, c.out.b) << c.what;
        EXPECT_EQ(out.g, c.out.g) << c.what;
        EXPECT_EQ(out.r, c.out.r) << c.what;
    }
}

TEST(ChannelFilters, WholeBitmapWalkedPaddingKept)
{
    std::mt19937 rng(7);
    Bmp bmp(5, 4);
    bmp.Randomize(rng);
    const auto before = bmp.Bytes();
    // Keeping red clears blue and green, then keeping green clears red, so every pixel byte ends
    // at zero whatever it held before.
    PXW_BitmapToRed(bmp);
    PXW_BitmapToGreen(bmp);
    const auto after = bmp.Bytes();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < bmp.Stride(); ++k) {
            const size_t i = size_t(r * bmp.Stride() + k);
            // Five pixels take 15 bytes and rows are padded to a multiple of four, so byte 15 is
            // padding and must keep its value.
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
    // Its address serves as a handle that names no bitmap; the final check shows that nothing was
    // written through it.
    int local = 0;
    for (auto f : {PXW_BitmapToGrayScale, PXW_BitmapToRed, PXW_BitmapToGreen, PXW_BitmapToBlue}) {
        f(nullptr);
        f(reinterpret_cast<HBITMAP>(&local));
    }
    EXPECT_EQ(local, 0);
}

// A row is 16 bytes, but only the first 3 * 4 = 12 are processed, in steps of three. Keeping blue
// therefore leaves bytes 0, 3, 6 and 9, which are not the blue bytes of four-byte pixels, and the
// last pixel, bytes 12 to 15, stays whole.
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

// Every single-channel path against the pixel walk, for each kept byte, on
// rows of every length up to a few steps at every byte alignment, each
// leaving the bytes around the row alone.
TEST(ChannelKernels, EveryPathMatchesThePixelWalk)
{
    std::mt19937 rng(10);
    const auto kernels = pxw::KeepChannelRowKernels();
    for (int kept = 0; kept < 3; ++kept)
        for (size_t pixels = 0; pixels <= 60; ++pixels)
            for (size_t shift = 0; shift < 4; ++shift) {
                const auto before = RandomBytes(3 * pixels + 8, rng);
                auto expect = before;
                // The channel is counted from the row's start, not the buffer's, so shift moves
                // the row without changing which byte is kept: 0 is blue, 1 green, 2 red.
                for (size_t i = 0; i < 3 * pixels; ++i)
                    if (int(i % 3) != kept)
                        expect[shift + i] = 0;
                for (const auto& k : kernels) {
                    auto got = before;
                    k.run(got.data() + shift, pixels, kept);
                    ASSERT_EQ(got, expect)
                        << k.name << " keeps " << kept << ", " << pixels << " pixels, shift " << shift;
                }
            }
}
