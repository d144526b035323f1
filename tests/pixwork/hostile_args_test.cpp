// Every export driven with placements and sizes past every edge.  Buffers
// are exactly as large as their sizes say, so AddressSanitizer reports any
// access outside them; where a plain per-pixel rule says what the clipped
// result must be, it is checked too.
#include "support.h"

#include <gtest/gtest.h>

#include <climits>

using namespace test;

namespace {

// Both ends are inclusive, and lo must not exceed hi.
int Pick(std::mt19937& rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Mostly small values around the edges, now and then an extreme one.
int Coord(std::mt19937& rng)
{
    // Two draws in ten land within three of an int limit, where a width or a shifted edge computed
    // in plain int could overflow. The others fall just inside or outside bitmaps of a few pixels.
    switch (rng() % 10) {
    case 0: return INT_MIN + Pick(rng, 0, 3);
    case 1: return INT_MAX - Pick(rng, 0, 3);
    default: return Pick(rng, -12, 20);
    }
}

constexpr int kRounds = 400;

} // namespace

TEST(Hostile, FadeBufferArea24)
{
    std::mt19937 rng(61);
    for (int i = 0; i < kRounds; ++i) {
        const SIZE ts{Pick(rng, 1, 9), Pick(rng, 1, 9)}, ss{Pick(rng, 1, 9), Pick(rng, 1, 9)};
        auto t = RandomBytes(size_t(Stride24(ts.cx) * ts.cy), rng);
        auto s = RandomBytes(size_t(Stride24(ss.cx) * ss.cy), rng);
        // The four edges are drawn independently, so empty and inverted rectangles occur as well
        // as distant ones.
        RECT tr{Coord(rng), Coord(rng), Coord(rng), Coord(rng)};
        RECT sr{Coord(rng), Coord(rng), Coord(rng), Coord(rng)};
        // Percents slightly outside 0 to 100 are passed too. No result is compared; the test is
        // about which memory is touched.
        PXW_FadeBufferArea24(t.data(), s.data(), &tr, &sr, &ts, &ss, Pick(rng, -5, 105));
    }
}

TEST(Hostile, FadeBitmapArea24MatchesTheClippedPerPixelRule)
{
    std::mt19937 rng(62);
    for (int i = 0; i < kRounds; ++i) {
        Bmp t(Pick(rng, 1, 9), Pick(rng, 1, 9)), s(Pick(rng, 1, 9), Pick(rng, 1, 9));
        t.Randomize(rng);
        s.Randomize(rng);
        // Same-sized rectangles with arbitrary placement: the area must be
        // the part of the rectangle pair that lies inside both bitmaps.
        const int w = Pick(rng, 0, 10), h = Pick(rng, 0, 10);
        // Offsets reach -10 while bitmaps have at most 9 pixels a side, so some pairs do not meet
        // at all and the target must then stay as it was.
        const int tl = Pick(rng, -10, 10), tt = Pick(rng, -10, 10);
        const int sl = Pick(rng, -10, 10), st = Pick(rng, -10, 10);
        auto expect = t.Bytes();
        const auto sb = s.Bytes();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int ty = tt + y, tx = tl + x, sy = st + y, sx = sl + x;
                // A pixel counts only if both partners exist. With tl = -3 and sl = 2, x = 0 to 2
                // are dropped and x = 3 pairs target column 0 with source column 5.
                if (ty < 0 || tx < 0 || sy < 0 || sx < 0 || ty >= t.Height() || tx >= t.Width() || sy >= s.Height() ||
                    sx >= s.Width())
                    continue;
                for (int k = 0; k < 3; ++k) {
                    // Image rows are turned into bottom-up memory rows separately for each bitmap,
                    // since the heights may differ.
                    const size_t ti = size_t((t.Height() - 1 - ty) * t.Stride() + 3 * tx + k);
                    const size_t si = size_t((s.Height() - 1 - sy) * s.Stride() + 3 * sx + k);
                    expect[ti] = BYTE(RefFade(sb[si], expect[ti], 60));
                }
            }
        PXW_FadeBitmapArea24(t, tl, tt, tl + w, tt + h, 0, 0, s, sl, st, sl + w, st + h, 0, 0, 60);
        ASSERT_EQ(t.Bytes(), expect) << "round " << i;
    }
    // Rectangles of different sizes and extreme values: inside, at least.
    for (int i = 0; i < kRounds; ++i) {
        // No expected image is built here, because the edges no longer describe equal areas; even
        // the percent may be extreme.
        Bmp t(Pick(rng, 1, 6), Pick(rng, 1, 6)), s(Pick(rng, 1, 6), Pick(rng, 1, 6));
        PXW_FadeBitmapArea24(t, Coord(rng), Coord(rng), Coord(rng), Coord(rng), 0, 0, s, Coord(rng), Coord(rng),
                             Coord(rng), Coord(rng), 0, 0, Coord(rng));
    }
}

TEST(Hostile, MixBitmap24MatchesTheClippedPerPixelRule)
{
    std::mt19937 rng(63);
    for (int i = 0; i < kRounds; ++i) {
        const int Wt = Pick(rng, 1, 9), Ht = Pick(rng, 1, 9), Ws = Pick(rng, 1, 9), Hs = Pick(rng, 1, 9);
        auto t = RandomBytes(size_t(Stride24(Wt) * Ht), rng);
        const auto s = RandomBytes(size_t(Stride24(Ws) * Hs), rng);
        const auto m = RandomBytes(s.size(), rng);
        const int x0 = Pick(rng, -12, 12), y0 = Pick(rng, -12, 12);
        const int x1 = Pick(rng, -12, 20), y1 = Pick(rng, -12, 20);
        const bool masked = rng() % 2;
        // End column and row as the routine clips them from the start.
        const int X1 = x0 + Ws > Wt ? Wt : std::min(x1, x0 + Ws);
        // A source that reaches past the target's end runs to that end even if y1 is smaller:
        // height 9, y0 = 7, Hs = 4 and y1 = 8 give 9. Otherwise the smaller of y1 and the source's
        // end holds: y0 = 2, Hs = 4 and y1 = 20 give 6.
        const int Y1 = y0 + Hs > Ht ? Ht : std::min(y1, y0 + Hs);
        auto expect = t;
        // A negative y0 skips source rows instead of moving the source: with y0 = -2, target row 0
        // takes source row 2.
        for (int r = std::max(y0, 0); r < Y1; ++r)
            for (int c = std::max(x0, 0); c < X1; ++c) {
                const size_t ti = size_t(r * Stride24(Wt) + 3 * c);
                const size_t si = size_t((r - y0) * Stride24(Ws) + 3 * (c - x0));
                // Each mask byte weights its own channel. The division by 256 makes 255 a weight
                // of 99, so a masked source never replaces the target at full strength.
                for (int k = 0; k < 3; ++k)
                    expect[ti + k] =
                        masked ? BYTE(RefFade(s[si + k], expect[ti + k], m[si + k] * 100 / 256)) : s[si + k];
            }
        // A colour with its top byte set matches no pixel, so random source pixels are not left
        // out by chance and the rule above needs no case for them.
        PXW_MixBitmap24(t.data(), x0, y0, x1, y1, Wt, Ht, s.data(), masked ? m.data() : nullptr, Ws, Hs, 0xFF000000);
        ASSERT_EQ(t, expect) << "round " << i;
    }
    for (int i = 0; i < kRounds; ++i) {
        const int Wt = Pick(rng, 1, 5), Ht = Pick(rng, 1, 5), Ws = Pick(rng, 1, 5), Hs = Pick(rng, 1, 5);
        std::vector<BYTE> t(size_t(Stride24(Wt) * Ht)), s(size_t(Stride24(Ws) * Hs));
        // The source doubles as its own mask, which fits because both have the same size.
        PXW_MixBitmap24(t.data(), Coord(rng), Coord(rng), Coord(rng), Coord(rng), Wt, Ht, s.data(),
                        rng() % 2 ? s.data() : nullptr, Ws, Hs, 0);
    }
}

TEST(Hostile, MixBitmapAndDrawTransparentMatchThePerPixelRule)
{
    std::mt19937 rng(64);
    for (int i = 0; i < kRounds; ++i) {
        Bmp t(Pick(rng, 1, 9), Pick(rng, 1, 9)), s(Pick(rng, 1, 9), Pick(rng, 1, 9));
        // Masks narrower, lower, wider and higher than the source, 8 or 24 bits.
        Bmp m(Pick(rng, 1, 11), Pick(rng, 1, 11), rng() % 2 ? 8 : 24);
        t.Randomize(rng);
        s.Randomize(rng);
        m.Randomize(rng);
        const int x = Pick(rng, -12, 12), y = Pick(rng, -12, 12);
        // Masks have one or three bytes per pixel, and this is the step between their pixels in a
        // row.
        const int bpp = m.Dib().dsBm.bmBitsPixel / 8;
        // Mode 0 mixes without a mask, 1 with one, and 2 draws. For target height 9, source height
        // 4 and y = 2, source memory row 0 lands on row 3 in the mixes but on row 2 when drawn.
        for (int mode = 0; mode < 3; ++mode) {
            auto expect = t.Bytes();
            for (int i2 = 0; i2 < s.Height(); ++i2)
                for (int j = 0; j < s.Width(); ++j) {
                    // Mixes: source memory row i2 on target row Ht - y - Hs + i2;
                    // drawing: on target memory row y + i2.
                    const int r = mode == 2 ? y + i2 : t.Height() - y - s.Height() + i2;
                    const int c = x + j;
                    if (r < 0 || c < 0 || r >= t.Height() || c >= t.Width())
                        continue;
                    BYTE* out = &expect[size_t(r * t.Stride() + 3 * c)];
                    const BYTE* in = s.Px(i2, j);
                    if (mode == 1) {
                        if (i2 >= m.Height() || j >= m.Width())
                            continue; // no mask pixel: target stays
                        // Only the first byte of a mask pixel is read and it weights all three
                        // channels, unlike in PXW_MixBitmap24.
                        const int p = m.Bits()[size_t(i2 * m.Stride() + j * bpp)] * 100 / 256;
                        for (int k = 0; k < 3; ++k)
                            out[k] = BYTE(RefFade(in[k], out[k], p));
                    } else {
                        for (int k = 0; k < 3; ++k)
                            out[k] = in[k];
                    }
                }
            // The target is saved before the call and put back after the check, so the three modes
            // start from the same pixels.
            const auto start = t.Bytes();
            if (mode == 0)
                PXW_MixBitmap(t, s, nullptr, x, y, 0xFF000000);
            else if (mode == 1)
                PXW_MixBitmap(t, s, m, x, y, 0);
            else
                PXW_DrawTransparent(t, s, x, y, 0x01000000 | 0x00FFFFFF);
            ASSERT_EQ(t.Bytes(), expect) << "round " << i << " mode " << mode;
            t.SetBytes(start);
        }
        // Extreme placements: inside, at least.
        PXW_MixBitmap(t, s, m, Coord(rng), Coord(rng), 0);
        PXW_MixBitmap(t, s, nullptr, Coord(rng), Coord(rng), 0);
        PXW_DrawTransparent(t, s, Coord(rng), Coord(rng), 0);
    }
}

TEST(Hostile, BitmapsWithRowsTooShortForThreeBytePixelsAreNotWalked)
{
    std::mt19937 rng(65);
    for (int bits : {8, 16}) {
        // From width 3 on, 8- and 16-bit rows are shorter than 24-bit rows.
        Bmp t(Pick(rng, 3, 9), Pick(rng, 1, 9), bits), s(Pick(rng, 3, 9), Pick(rng, 1, 9), bits);
        // These are the valid partners: each call below gets one bitmap with short rows, first as
        // target, then as source. Three pixels take 4 bytes a row at 8 bits and 8 at 16, against
        // 12 at 24.
        Bmp t24(5, 5), s24(5, 5);
        t.Randomize(rng);
        const auto before = t.Bytes();
        PXW_FadeBitmapArea24(t, 0, 0, 9, 9, 0, 0, s24, 0, 0, 9, 9, 0, 0, 50);
        PXW_FadeBitmapArea24(t24, 0, 0, 9, 9, 0, 0, s, 0, 0, 9, 9, 0, 0, 50);
        PXW_MixBitmap(t, s24, nullptr, 0, 0, 0);
        PXW_MixBitmap(t24, s, nullptr, 0, 0, 0);
        PXW_DrawTransparent(t, s24, 0, 0, 0);
        PXW_DrawTransparent(t24, s, 0, 0, 0);
        PXW_AddWaterMark(t, s24, 0);
        PXW_AddWaterMark(t24, s, 0);
        // Resizing reports the refusal through a null handle.
        EXPECT_EQ(PXW_ResizeImage(s, 4, 4), nullptr);
        EXPECT_EQ(t.Bytes(), before);
    }
}

TEST(Hostile, ResizeAndBlurAndWatermarkOnOddSizes)
{
    std::mt19937 rng(66);
    for (int i = 0; i < 150; ++i) {
        const int w = Pick(rng, 1, 40), h = Pick(rng, 1, 40);
        const int nw = Pick(rng, 1, 90), nh = Pick(rng, 1, 90);
        // Rows are packed here, 3 * w bytes with no padding, unlike the rows of a bitmap.
        const auto src = RandomBytes(size_t(3 * w * h), rng);
        BYTE* out = nullptr;
        ASSERT_EQ(PXW_ReSizeData(src.data(), w, h, nw, nh, &out), 1);
        // The call allocates the result with new[] and hands it over, so the caller has to release
        // it with delete[].
        delete[] out;
        Bmp b(w, h);
        b.Randomize(rng);
        Bmp r(PXW_ResizeImage(b, nw, nh));
        ASSERT_NE(r.get(), nullptr);
        PXW_CreateBitmapBlure(b, 0, Pick(rng, -1, 3));
        Bmp m(Pick(rng, 1, 50), Pick(rng, 1, 50));
        // Marking in both directions covers marks larger and smaller than the bitmap under them.
        PXW_AddWaterMark(b, m, 0);
        PXW_AddWaterMark(m, b, 0);
    }
}
