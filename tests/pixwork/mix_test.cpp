#include "support.h"

#include "mask_blend_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace test;

namespace {

// A single-pixel mix through a mask byte: source over target.
BYTE MaskMix(BYTE mask, BYTE src, BYTE dst)
{
    BYTE t[4] = {dst, dst, dst, 0}, s[4] = {src, src, src, 0}, m[4] = {mask, mask, mask, 0};
    PXW_MixBitmap24(t, 0, 0, 1, 1, 1, 1, s, m, 1, 1, 0);
    return t[0];
}

} // namespace

TEST(MixBitmap24, MaskWeights)
{
    EXPECT_EQ(MaskMix(0, 200, 100), 100);
    EXPECT_EQ(MaskMix(128, 200, 100), 150);
    EXPECT_EQ(MaskMix(255, 200, 100), 199);
    EXPECT_EQ(MaskMix(255, 255, 255), 254);
    EXPECT_EQ(MaskMix(200, 200, 180), 195);
}

TEST(MixBitmap24, EachMaskByteWeightsItsOwnChannel)
{
    BYTE t[4] = {100, 100, 100, 7}, s[4] = {200, 200, 200, 0}, m[4] = {0, 128, 255, 0};
    PXW_MixBitmap24(t, 0, 0, 1, 1, 1, 1, s, m, 1, 1, 0);
    EXPECT_EQ(t[0], 100);
    EXPECT_EQ(t[1], 150);
    EXPECT_EQ(t[2], 199);
    EXPECT_EQ(t[3], 7);
}

TEST(MixBitmap24, TransparentColourIsLeftOut)
{
    // Target 5 wide, one row; source row of 4 with its third pixel transparent.
    const COLORREF magenta = 0x00FF00FF; // red 255, green 0, blue 255
    std::vector<BYTE> t(size_t(Stride24(5)), 9);
    const BYTE s[12] = {1, 2, 3, 4, 5, 6, 255, 0, 255, 7, 8, 9};
    PXW_MixBitmap24(t.data(), 1, 0, 5, 1, 5, 1, s, nullptr, 4, 1, magenta);
    const BYTE expect[15] = {9, 9, 9, 1, 2, 3, 4, 5, 6, 9, 9, 9, 7, 8, 9};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(t[size_t(i)], expect[i]) << i;

    // One bit off is copied; any top bit set matches nothing.
    const BYTE almost[3] = {254, 0, 255};
    BYTE t2[4] = {0, 0, 0, 0};
    PXW_MixBitmap24(t2, 0, 0, 1, 1, 1, 1, almost, nullptr, 1, 1, magenta);
    EXPECT_EQ(t2[0], 254);
    BYTE t3[4] = {0, 0, 0, 0};
    PXW_MixBitmap24(t3, 0, 0, 1, 1, 1, 1, s + 6, nullptr, 1, 1, magenta | 0x01000000);
    EXPECT_EQ(t3[0], 255);
}

TEST(MixBitmap24, EndColumnClipping)
{
    // Target 10 wide, source 4 wide: x0 = 8, x1 = 9 gives x1 = 10; x0 = 2, x1 = 20 gives 6.
    struct Case {
        int x0, x1, first, last;
    } cases[] = {{8, 9, 8, 9}, {2, 20, 2, 5}, {11, 20, -1, -1}};
    for (auto& c : cases) {
        std::vector<BYTE> t(size_t(Stride24(10)), 0);
        const BYTE s[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
        PXW_MixBitmap24(t.data(), c.x0, 0, c.x1, 1, 10, 1, s, nullptr, 4, 1, 0xFFFFFFFF);
        for (int col = 0; col < 10; ++col) {
            const bool in = col >= c.first && col <= c.last && c.first >= 0;
            EXPECT_EQ(t[size_t(3 * col)], in ? col - c.x0 + 1 : 0) << c.x0 << " col " << col;
        }
    }
}

TEST(MixBitmap24, NullPointersWriteNothing)
{
    BYTE t[4] = {5, 5, 5, 5};
    PXW_MixBitmap24(t, 0, 0, 1, 1, 1, 1, nullptr, nullptr, 1, 1, 0);
    PXW_MixBitmap24(nullptr, 0, 0, 1, 1, 1, 1, t, nullptr, 1, 1, 0);
    EXPECT_EQ(t[0], 5);
}

TEST(MixBitmap, SourceTopRowLandsOnImageRowY)
{
    Bmp t(10, 10), s(4, 2);
    t.Fill(0, 0, 0);
    // Source memory row 0 is its bottom row, row 1 its top row.
    for (int c = 0; c < 4; ++c) {
        BYTE* b = s.Px(0, c);
        b[0] = b[1] = b[2] = BYTE(10 + c);
        BYTE* top = s.Px(1, c);
        top[0] = top[1] = top[2] = BYTE(20 + c);
    }
    PXW_MixBitmap(t, s, nullptr, 3, 1, 0xFFFFFFFF);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            int expect = 0;
            if (c >= 3 && c <= 6 && r == 8)
                expect = 20 + c - 3; // image row 1
            if (c >= 3 && c <= 6 && r == 7)
                expect = 10 + c - 3; // image row 2
            EXPECT_EQ(t.Px(r, c)[0], expect) << r << "," << c;
        }
}

TEST(MixBitmap, MaskFirstByteWeightsAllChannels)
{
    Bmp t(2, 1), s(2, 1), m(2, 1);
    t.Fill(100, 100, 100);
    s.Fill(200, 200, 200);
    BYTE* m0 = m.Px(0, 0);
    m0[0] = 255;
    m0[1] = 0;
    m0[2] = 0; // blue 255: p = 99
    BYTE* m1 = m.Px(0, 1);
    m1[0] = 0;
    m1[1] = 255;
    m1[2] = 255; // blue 0: unchanged
    PXW_MixBitmap(t, s, m, 0, 0, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(t.Px(0, 0)[k], 199);
        EXPECT_EQ(t.Px(0, 1)[k], 100);
    }
}

TEST(MixBitmap, EightBitMaskAndTransparentPixel)
{
    Bmp t(4, 1), s(4, 1), m8(4, 1, 8);
    t.Fill(100, 100, 100);
    s.Fill(200, 200, 200);
    BYTE* mb = m8.Bits();
    mb[0] = 0;
    mb[1] = 128;
    mb[2] = 255;
    mb[3] = 128;
    PXW_MixBitmap(t, s, m8, 0, 0, 0);
    const BYTE expect[4] = {100, 150, 199, 150};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(t.Px(0, c)[1], expect[c]) << c;

    // Transparent mode: the third pixel keeps the target.
    Bmp t2(4, 1);
    t2.Fill(1, 1, 1);
    s.Px(0, 2)[0] = 0x30;
    s.Px(0, 2)[1] = 0x20;
    s.Px(0, 2)[2] = 0x10;
    PXW_MixBitmap(t2, s, nullptr, 0, 0, 0x00302010); // COLORREF: red 0x10, blue 0x30
    EXPECT_EQ(t2.Px(0, 1)[0], 200);
    EXPECT_EQ(t2.Px(0, 2)[0], 1);
    EXPECT_EQ(t2.Px(0, 3)[0], 200);
}

TEST(MixBitmap, SourcePastTheRightEdgeIsCutPerRow)
{
    Bmp t(6, 3), s(4, 3);
    t.Fill(0, 0, 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            s.Px(r, c)[0] = BYTE(1 + r * 4 + c);
    PXW_MixBitmap(t, s, nullptr, 4, 0, 0xFFFFFFFF);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(t.Px(r, c)[0], c >= 4 ? 1 + r * 4 + (c - 4) : 0) << r << "," << c;
}

TEST(DrawTransparent, ColourInPixelOrder)
{
    Bmp t(2, 1), s(2, 1);
    t.Fill(7, 7, 7);
    BYTE* blue = s.Px(0, 0);
    blue[0] = 255;
    blue[1] = 0;
    blue[2] = 0;
    BYTE* red = s.Px(0, 1);
    red[0] = 0;
    red[1] = 0;
    red[2] = 255;
    PXW_DrawTransparent(t, s, 0, 0, 255);
    EXPECT_EQ(t.Px(0, 0)[0], 7);
    EXPECT_EQ(t.Px(0, 1)[2], 255);
}

TEST(DrawTransparent, RowsCutAtTheRightEdgeRestartAtColumnX)
{
    Bmp t(10, 3), s(5, 3);
    t.Fill(0, 0, 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            s.Px(r, c)[0] = BYTE(1 + 10 * r + c);
    PXW_DrawTransparent(t, s, 8, 0, 0x00FFFFFF);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(t.Px(r, 8)[0], 1 + 10 * r);
        EXPECT_EQ(t.Px(r, 9)[0], 2 + 10 * r);
        EXPECT_EQ(t.Px(r, 7)[0], 0);
    }
}

TEST(DrawTransparent, YInMemoryRowsAndBottomClip)
{
    std::mt19937 rng(21);
    Bmp s(3, 3);
    s.Randomize(rng);
    for (int y : {2, 3}) {
        Bmp t(4, 3);
        t.Fill(0, 0, 0);
        PXW_DrawTransparent(t, s, 0, y, 0xFF000000 | 0x00FFFFFF);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(Pix(t.Px(r, c)), (r == 2 && y == 2) ? Pix(s.Px(0, c)) : 0u);
    }
    Bmp t(4, 3);
    t.Fill(0, 0, 0);
    PXW_DrawTransparent(t, s, 4, 0, 0);
    for (BYTE v : t.Bytes())
        EXPECT_EQ(v, 0);
}

// Every path of the buffer mix through a mask against the table walk: every
// mask byte with every source and target byte, then runs of every length
// up to a few steps of the widest path at every alignment, each leaving the
// bytes around the run alone.
TEST(MaskBlendKernels, EveryBytePathMatchesTheTableWalk)
{
    const auto kernels = pxw::BlendByMaskKernels();
    const auto& walk = kernels.back();
    std::vector<BYTE> target(65536), source(65536), mask(65536);
    for (size_t i = 0; i < 65536; ++i) {
        target[i] = BYTE(i);
        source[i] = BYTE(i >> 8);
    }
    for (int m = 0; m < 256; ++m) {
        std::fill(mask.begin(), mask.end(), BYTE(m));
        auto expect = target;
        walk.run(expect.data(), source.data(), mask.data(), expect.size());
        for (const auto& k : kernels) {
            auto got = target;
            k.run(got.data(), source.data(), mask.data(), got.size());
            ASSERT_TRUE(got == expect) << k.name << " mask " << m;
        }
    }
    std::mt19937 rng(67);
    for (size_t n = 0; n <= 100; ++n)
        for (size_t shift = 0; shift < 4; ++shift) {
            const auto before = RandomBytes(n + 8, rng), s = RandomBytes(n + 8, rng), m = RandomBytes(n + 8, rng);
            auto expect = before;
            walk.run(expect.data() + shift, s.data() + shift, m.data() + shift, n);
            for (const auto& k : kernels) {
                auto got = before;
                k.run(got.data() + shift, s.data() + shift, m.data() + shift, n);
                ASSERT_EQ(got, expect) << k.name << " " << n << " bytes, shift " << shift;
            }
        }
}

// Every path of the bitmap mix through a 24-bit mask against the table
// walk: every fifth mask byte (the blend is the byte path's, checked above
// for every one) with every source and target byte, then rows of every
// length up to a few steps of the widest path at every alignment, each
// leaving the bytes around the row alone.
TEST(MaskBlendKernels, EveryPixelPathMatchesTheTableWalk)
{
    const auto kernels = pxw::BlendByPixelMaskKernels();
    const auto& walk = kernels.back();
    const size_t pixels = 65536;
    std::vector<BYTE> target(3 * pixels), source(3 * pixels), mask(3 * pixels);
    for (int m = 0; m < 256; m += 5) {
        for (size_t j = 0; j < pixels; ++j)
            for (size_t k = 0; k < 3; ++k) {
                target[3 * j + k] = BYTE(j + 85 * k);
                source[3 * j + k] = BYTE((j >> 8) + 85 * k);
                mask[3 * j + k] = k ? BYTE(j) : BYTE(m);
            }
        auto expect = target;
        walk.run(expect.data(), source.data(), mask.data(), pixels);
        for (const auto& k : kernels) {
            auto got = target;
            k.run(got.data(), source.data(), mask.data(), pixels);
            ASSERT_TRUE(got == expect) << k.name << " mask " << m;
        }
    }
    std::mt19937 rng(65);
    for (size_t n = 0; n <= 100; ++n)
        for (size_t shift = 0; shift < 4; ++shift) {
            const auto before = RandomBytes(3 * n + 8, rng), s = RandomBytes(3 * n + 8, rng),
                       m = RandomBytes(3 * n + 8, rng);
            auto expect = before;
            walk.run(expect.data() + shift, s.data() + shift, m.data() + shift, n);
            for (const auto& k : kernels) {
                auto got = before;
                k.run(got.data() + shift, s.data() + shift, m.data() + shift, n);
                ASSERT_EQ(got, expect) << k.name << " " << n << " pixels, shift " << shift;
            }
        }
}

// The table walk itself: each pixel at the weight of its mask pixel's
// first byte, worked out without the tables.
TEST(MaskBlendKernels, PixelTableWalkWeightsByTheFirstMaskByte)
{
    const BYTE mask[6] = {255, 0, 0, 128, 255, 255};
    const BYTE source[6] = {200, 200, 200, 10, 20, 30};
    BYTE target[6] = {100, 100, 100, 200, 100, 0};
    pxw::BlendByPixelMaskKernels().back().run(target, source, mask, 2);
    const int p1 = 128 * 100 / 256;
    const BYTE expect[6] = {
        199, 199, 199, BYTE(RefFade(10, 200, p1)), BYTE(RefFade(20, 100, p1)), BYTE(RefFade(30, 0, p1))};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(target[i], expect[i]) << i;
}

// A bitmap mixed into itself one or more pixels to the side: every pixel
// is read after the pixels before it in memory were written, as in a walk
// pixel by pixel, whichever path the row takes.
TEST(MixBitmap, IntoItselfFollowsTheMemoryOrder)
{
    std::mt19937 rng(66);
    for (int x : {1, 2, 5, 17, 33, -1, -16}) {
        Bmp t(70, 3), m(70, 3);
        t.Randomize(rng);
        m.Randomize(rng);
        auto expect = t.Bytes();
        const int stride = t.Stride();
        for (int r = 0; r < 3; ++r)
            for (int j = std::max(0, -x); j < 70 && j + x < 70; ++j) {
                const int p = m.Px(r, j)[0] * 100 / 256;
                for (int k = 0; k < 3; ++k) {
                    BYTE& out = expect[size_t(r * stride + 3 * (j + x) + k)];
                    out = BYTE(RefFade(expect[size_t(r * stride + 3 * j + k)], out, p));
                }
            }
        PXW_MixBitmap(t, t, m, x, 0, 0);
        EXPECT_EQ(t.Bytes(), expect) << x;
    }
}
