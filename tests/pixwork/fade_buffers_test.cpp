/*
 * Pins down the fades on raw pixel buffers, in which the two weighted terms are each truncated
 * before they are added. Exports are first compared with RefFade, on small cases and then over
 * whole value ranges; the kernel lists from fade_kernels.h are then compared with their own last
 * entry, the table walk. The buffer and colour fades give the percent to what the buffer already
 * holds, while the rectangle fade gives it to the source. Rows are addressed in memory order, and
 * spare or exactly sized storage exposes writes outside the run.
 */
#include "support.h"

#include "fade_kernels.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace test;

TEST(GetFadeColor, FadesEachChannelAndClearsTheTopByte)
{
    EXPECT_EQ(PXW_GetFadeColor(0x00FFFFFF, 0x00000000, 50), 0x007F7F7Fu);
    // 76.5 and 178.5 both lose their fractions, and the 0xFF in the first colour's top byte must
    // not reach the result.
    EXPECT_EQ(PXW_GetFadeColor(0xFF0000FF, 0x0000FF00, 30), 0x0000B24Cu); // red 76, green 178
    EXPECT_EQ(PXW_GetFadeColor(0x00102030, 0x00405060, 25), 0x00344454u); // 84, 68, 52
}

TEST(FadeBuffer24, FadesEveryByteIncludingPadding)
{
    std::mt19937 rng(1);
    // Widths 1, 2, 3, 5 and 17 leave padding at the end of a row, while width 4 fills its 12 bytes
    // exactly.
    for (int w : {1, 2, 3, 4, 5, 17}) {
        const int h = 3;
        const size_t n = size_t(Stride24(w)) * h;
        for (int p : {0, 1, 30, 50, 99, 100}) {
            // The four extra bytes are a guard: expect keeps their starting values, so a write
            // past n fails the comparison.
            auto t = RandomBytes(n + 4, rng), s = RandomBytes(n + 4, rng);
            auto expect = t;
            for (size_t i = 0; i < n; ++i)
                expect[i] = BYTE(RefFade(t[i], s[i], p));
            PXW_FadeBuffer24(t.data(), s.data(), w, h, p);
            EXPECT_EQ(t, expect) << "w=" << w << " p=" << p; // bytes past n untouched
        }
    }
}

TEST(FadeBuffer24, WidthOneFadesFourBytes)
{
    BYTE t[5] = {10, 20, 30, 40, 50}, s[5] = {0, 0, 0, 0, 0};
    // One pixel takes a 4-byte row. Percent 0 takes everything from the zeroed source, so the
    // padding byte 40 turns to 0 as well, while 50 lies beyond the row and stays.
    PXW_FadeBuffer24(t, s, 1, 1, 0);
    const BYTE expect[5] = {0, 0, 0, 0, 50};
    EXPECT_EQ(std::memcmp(t, expect, 5), 0);
}

TEST(FadeBufferArea24, SourceCarriesThePercentAndRectanglesAreClippedInPlace)
{
    std::mt19937 rng(2);
    const SIZE ts{10, 10}, ss{10, 10};
    auto t = RandomBytes(size_t(Stride24(10)) * 10, rng);
    auto s = RandomBytes(size_t(Stride24(10)) * 10, rng);
    auto before = t;
    // The source rectangle sticks out by two on the left and top. The call writes the clipped
    // edges back into the caller's RECT, so a rectangle reused for another call must be set again.
    RECT tr{4, 5, 9, 9}, sr{-2, -2, 3, 3};
    PXW_FadeBufferArea24(t.data(), s.data(), &tr, &sr, &ts, &ss, 30);
    EXPECT_EQ(sr.left, 0);
    EXPECT_EQ(sr.top, 0);
    EXPECT_EQ(sr.right, 3);
    EXPECT_EQ(sr.bottom, 3);
    auto expect = before;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 9; ++k) {
            // The target still starts at column 4, row 5, although the source lost two columns and
            // rows. Clipping here does not shift the partner rectangle, unlike in
            // PXW_FadeBitmapArea24.
            const size_t ti = size_t((5 + r) * Stride24(10) + 4 * 3 + k);
            const size_t si = size_t(r * Stride24(10) + k);
            expect[ti] = BYTE(RefFade(s[si], before[ti], 30));
        }
    EXPECT_EQ(t, expect);
}

TEST(FadeBufferArea24, TargetRectangleClippedToBothSizes)
{
    std::vector<BYTE> t(size_t(Stride24(8)) * 8), s(size_t(Stride24(20)) * 20);
    // The far edge 50 lies beyond both the 8-pixel target and the 20-pixel source, and must come
    // back as 8. The 2 by 2 source rectangle limits the faded area but does not shrink the
    // rectangle written back.
    RECT tr{4, 4, 50, 50}, sr{0, 0, 2, 2};
    const SIZE ts{8, 8}, ss{20, 20};
    PXW_FadeBufferArea24(t.data(), s.data(), &tr, &sr, &ts, &ss, 50);
    EXPECT_EQ(tr.left, 4);
    EXPECT_EQ(tr.top, 4);
    EXPECT_EQ(tr.right, 8);
    EXPECT_EQ(tr.bottom, 8);
}

TEST(FadeBufferArea24, PercentHundredCopiesAndZeroKeeps)
{
    std::mt19937 rng(3);
    const SIZE sz{6, 5};
    auto s = RandomBytes(size_t(Stride24(6)) * 5, rng);
    for (int p : {0, 100}) {
        auto t = RandomBytes(s.size(), rng);
        auto before = t;
        // The target rectangle is 5 by 4 and the source 3 by 3, so the faded area is the common 3
        // by 3: three rows of nine bytes.
        RECT tr{1, 1, 6, 5}, sr{2, 0, 5, 3};
        PXW_FadeBufferArea24(t.data(), s.data(), &tr, &sr, &sz, &sz, p);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 9; ++k) {
                const size_t ti = size_t((1 + r) * Stride24(6) + 3 + k);
                const size_t si = size_t(r * Stride24(6) + 6 + k);
                EXPECT_EQ(t[ti], p ? s[si] : before[ti]);
                // Putting the old byte back after checking it lets the final comparison of the
                // whole buffer speak for the bytes outside the area alone.
                t[ti] = before[ti];
            }
        EXPECT_EQ(t, before); // nothing outside the area changed
    }
}

TEST(FadeBufferArea24, AreaThatDoesNotFitTheTargetIsCutAtItsEdges)
{
    std::mt19937 rng(4);
    const SIZE ts{4, 3}, ss{10, 10};
    auto s = RandomBytes(size_t(Stride24(10)) * 10, rng);
    // Exactly the target's bytes: AddressSanitizer catches any write past them.
    std::vector<BYTE> t(size_t(Stride24(4)) * 3, 0);
    // Only 2 by 2 pixels are left in the target from column 2, row 1, so the 10 by 10 source
    // rectangle has to be cut to its first two columns and rows.
    RECT tr{2, 1, 4, 3}, sr{0, 0, 10, 10};
    PXW_FadeBufferArea24(t.data(), s.data(), &tr, &sr, &ts, &ss, 100);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) {
                const BYTE got = t[size_t(r * Stride24(4) + c * 3 + k)];
                if (r >= 1 && c >= 2)
                    EXPECT_EQ(got, s[size_t((r - 1) * Stride24(10) + (c - 2) * 3 + k)]);
                else
                    EXPECT_EQ(got, 0);
            }
}

TEST(FadeBufferColor24, FadesPixelsTowardsTheColourAndKeepsPadding)
{
    std::mt19937 rng(5);
    const int w = 3, h = 2;
    // A COLORREF keeps red in its low byte while pixels are stored blue first, so byte 0 of a
    // pixel fades towards 0xC0 and byte 2 towards 0x40.
    const COLORREF color = 0x00C08040; // red 0x40, green 0x80, blue 0xC0
    for (int p : {0, 37, 100}) {
        auto buf = RandomBytes(size_t(Stride24(w)) * h, rng);
        auto before = buf;
        PXW_FadeBufferColor24(buf.data(), w, h, color, p);
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const size_t i = size_t(r * Stride24(w) + 3 * c);
                EXPECT_EQ(buf[i], RefFade(before[i], 0xC0, p));
                EXPECT_EQ(buf[i + 1], RefFade(before[i + 1], 0x80, p));
                EXPECT_EQ(buf[i + 2], RefFade(before[i + 2], 0x40, p));
            }
            // Three bytes per row are padding here and must survive, whereas PXW_FadeBuffer24
            // fades its padding.
            for (int k = 3 * w; k < Stride24(w); ++k)
                EXPECT_EQ(buf[size_t(r * Stride24(w) + k)], before[size_t(r * Stride24(w) + k)]);
        }
    }
}

TEST(FadeBufferColor16, Cases)
{
    // At 50 towards black, 5-bit 31 widens to 248, fades to 124 and narrows to 15; 6-bit 63 widens
    // to 252, fades to 126 and narrows to 31. Percent 0 gives the colour itself and 100 keeps the
    // pixel.
    struct Case {
        WORD pixel;
        COLORREF color;
        int percent;
        WORD expect;
    } cases[] = {
        {0xFFFF, 0x00000000, 50, WORD((15 << 11) | (31 << 5) | 15)},
        {0x0000, 0x00FFFFFF, 0, 0xFFFF},
        {0x1234, 0x00ABCDEF, 100, 0x1234},
    };
    for (auto& c : cases) {
        // The second word is a guard behind the single pixel.
        WORD px[2] = {c.pixel, 0x5555};
        PXW_FadeBufferColor16(px, 1, 1, c.color, c.percent);
        EXPECT_EQ(px[0], c.expect);
        EXPECT_EQ(px[1], 0x5555);
    }
}

TEST(FadeBufferColor16, MatchesTheChannelArithmeticForEveryWord)
{
    std::vector<WORD> px(65536);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = WORD(i);
    const COLORREF color = 0x0033AA77;
    const int p = 61;
    PXW_FadeBufferColor16(px.data(), 256, 256, color, p);
    for (unsigned w = 0; w < 65536; ++w) {
        // Channels are widened by shifting in zero bits, so 31 becomes 248 and not 255, then
        // narrowed by dropping the same bits. Repeating the high bits instead would change
        // results.
        const int b = RefFade((w & 0x1F) << 3, 0x33, p) >> 3;
        const int g = RefFade(((w >> 5) & 0x3F) << 2, 0xAA, p) >> 2;
        const int r = RefFade(((w >> 11) & 0x1F) << 3, 0x77, p) >> 3;
        ASSERT_EQ(px[w], WORD(b | (g << 5) | (r << 11))) << w;
    }
}

// The fast byte loops against the truncated-term definition for every byte
// pair at every percent, at every alignment and tail length.
TEST(FadeKernels, EveryBytePairAtEveryPercent)
{
    std::vector<BYTE> a(65536 + 40), b(65536 + 40);
    for (int p = 0; p <= 100; ++p) {
        // The start moves through 0 to 16 bytes as the percent rises, so the loops meet different
        // alignments; the 40 spare bytes leave room for it.
        const size_t offset = size_t(p % 17);
        for (size_t i = 0; i < 65536; ++i) {
            // The low and high bytes of i run through each of the 65536 pairs once. Both buffers
            // are filled anew for each percent because the offset moves and the call overwrites a.
            a[offset + i] = BYTE(i);
            b[offset + i] = BYTE(i >> 8);
        }
        // 65536 bytes are 4 rows of a 5461-pixel-wide buffer (stride 16384).
        PXW_FadeBuffer24(a.data() + offset, b.data() + offset, 5461, 4, p);
        for (size_t i = 0; i < 65536; ++i)
            ASSERT_EQ(a[offset + i], RefFade(int(i & 0xFF), int(i >> 8), p)) << i << " p=" << p;
    }
}

TEST(FadeKernels, ColourFadesForEveryValueAtEveryPercent)
{
    for (int p = 0; p <= 100; p += 1) {
        // 256 pixels of value v in every channel, plus tails of 1..15 pixels.
        const int w = 256 + p % 16;
        std::vector<BYTE> px(size_t(Stride24(w)));
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                px[size_t(3 * x + k)] = BYTE(x + 85 * k);
        const auto before = px;
        PXW_FadeBufferColor24(px.data(), w, 1, 0x00C08040, p);
        // Listed in memory order, blue, green, red, to match the index k.
        const int channel[3] = {0xC0, 0x80, 0x40};
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(px[size_t(3 * x + k)], RefFade(before[size_t(3 * x + k)], channel[k], p)) << x << " p=" << p;
        for (size_t i = size_t(3 * w); i < px.size(); ++i)
            ASSERT_EQ(px[i], before[i]);

        std::vector<WORD> words(65536 + 7);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = WORD(i);
        PXW_FadeBufferColor16(words.data(), int(words.size()), 1, 0x00C08040, p);
        for (unsigned i = 0; i < words.size(); ++i) {
            // The word values wrap after 65536, so the seven tail words hold 0 to 6 again.
            const unsigned w16 = i & 0xFFFF;
            const int nb = RefFade((w16 & 0x1F) << 3, 0xC0, p) >> 3;
            const int ng = RefFade(((w16 >> 5) & 0x3F) << 2, 0x80, p) >> 2;
            const int nr = RefFade(((w16 >> 11) & 0x1F) << 3, 0x40, p) >> 3;
            ASSERT_EQ(words[i], WORD(nb | (ng << 5) | (nr << 11))) << i << " p=" << p;
        }
    }
}

// Every byte path against the table walk, for every byte pair at every
// percent, then for runs of every length up to a few steps at every
// alignment, each leaving the bytes around the run alone.
TEST(FadeKernels, EveryBytePathMatchesTheTableWalk)
{
    const auto kernels = pxw::FadeBytesKernels();
    // The last entry serves as the reference, so the table walk must stay at the end of the list;
    // a path appended after it would become the yardstick for the others.
    const auto& walk = kernels.back();
    std::vector<BYTE> target(65536), source(65536);
    for (size_t i = 0; i < 65536; ++i) {
        target[i] = BYTE(i);
        source[i] = BYTE(i >> 8);
    }
    for (int p = 0; p <= 100; ++p) {
        auto expect = target;
        walk.run(expect.data(), source.data(), expect.size(), p);
        for (const auto& k : kernels) {
            auto got = target;
            k.run(got.data(), source.data(), got.size(), p);
            ASSERT_TRUE(got == expect) << k.name << " p=" << p;
        }
    }
    std::mt19937 rng(13);
    // Length 0 is included and must write nothing. With a shift of at most 3, the 8 spare bytes
    // leave at least 5 behind the run, and comparing whole vectors checks both sides of it.
    for (size_t n = 0; n <= 100; ++n)
        for (size_t shift = 0; shift < 4; ++shift) {
            const auto before = RandomBytes(n + 8, rng), s = RandomBytes(n + 8, rng);
            const int p = int(rng() % 101);
            auto expect = before;
            walk.run(expect.data() + shift, s.data() + shift, n, p);
            for (const auto& k : kernels) {
                auto got = before;
                k.run(got.data() + shift, s.data() + shift, n, p);
                ASSERT_EQ(got, expect) << k.name << " " << n << " bytes, shift " << shift;
            }
        }
}

// Every 5-6-5 path against the table walk, for every word at every percent
// towards a colour of every channel value, with a tail shorter than any
// step.
TEST(FadeKernels, EveryWordPathMatchesTheTableWalk)
{
    const auto kernels = pxw::FadeWordsKernels();
    const auto& walk = kernels.back();
    std::vector<WORD> words(65536 + 15);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = WORD(i);
    for (int p = 0; p <= 100; ++p) {
        // The colour's shares at 100 - p, as the export takes them.
        const int colour[3] = {(p * 5) % 256, 255 - p, (p * 37) % 256};
        // The kernel receives the colour's term already multiplied and truncated, and uses p only
        // for the word's own channels. At p = 30 the colour is 150, 225, 86 and its shares at 70
        // are 105, 157, 60.
        const BYTE add[3] = {BYTE(colour[0] * (100 - p) / 100), BYTE(colour[1] * (100 - p) / 100),
                             BYTE(colour[2] * (100 - p) / 100)};
        auto expect = words;
        walk.run(expect.data(), expect.size(), p, add);
        for (const auto& k : kernels) {
            auto got = words;
            k.run(got.data(), got.size(), p, add);
            ASSERT_TRUE(got == expect) << k.name << " p=" << p;
        }
    }
}
