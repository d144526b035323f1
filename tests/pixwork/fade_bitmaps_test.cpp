/*
 * Compares the handle-based fades PXW_FadeBitmap and PXW_FadeBitmapArea24 with expectations built
 * byte by byte through RefFade. The usual pattern is to fill the bitmaps, copy their bytes, work
 * out the expected target, make the call and compare the whole target, so stray writes show up
 * too. The two exports weight opposite sides: the whole-bitmap fade gives the percent to the
 * target, the area fade gives it to the source. The remaining tests pin down refusal, which is a
 * thrown string for mismatched bitmaps and a quiet return for bad handles.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace test;

TEST(FadeBitmap, FadesEveryByteWithTheTargetCarryingThePercent)
{
    std::mt19937 rng(11);
    for (int p : {0, 45, 100}) {
        // A 5-pixel row holds 15 colour bytes and one byte of padding, so the comparison also
        // covers padding.
        Bmp t(5, 3), s(5, 3);
        t.Randomize(rng);
        s.Randomize(rng);
        auto tb = t.Bytes(), sb = s.Bytes();
        PXW_FadeBitmap(t, s, p);
        for (size_t i = 0; i < tb.size(); ++i)
            tb[i] = BYTE(RefFade(tb[i], sb[i], p));
        EXPECT_EQ(t.Bytes(), tb);
        EXPECT_EQ(s.Bytes(), sb);
    }
}

TEST(FadeBitmap, SameBitmapAtFifty)
{
    Bmp b(3, 3);
    b.Fill(255, 0, 255);
    // Each term is truncated before the sum: 255 * 50 / 100 is 127, and 127 + 127 gives 254, so
    // even fading a bitmap with itself darkens it by one.
    PXW_FadeBitmap(b, b, 50);
    EXPECT_EQ(b.Px(1, 1)[0], 254);
    EXPECT_EQ(b.Px(1, 1)[1], 0);
}

TEST(FadeBitmap, SizeOrDepthMismatchThrowsAndChangesNothing)
{
    std::mt19937 rng(12);
    // Each case breaks one condition alone: height, width, target depth, then source depth at 16
    // and at 8 bits.
    struct Case {
        int tw, th, tbits, sw, sh, sbits;
    } cases[] = {{10, 10, 24, 10, 12, 24},
                 {10, 10, 24, 12, 10, 24},
                 {10, 10, 16, 10, 10, 24},
                 {10, 10, 24, 10, 10, 16},
                 {10, 10, 24, 10, 10, 8}};
    for (auto& c : cases) {
        Bmp t(c.tw, c.th, c.tbits), s(c.sw, c.sh, c.sbits);
        t.Randomize(rng);
        s.Randomize(rng);
        const auto tb = t.Bytes(), sb = s.Bytes();
        // The flag tells a call that returned normally from one that threw; without it a missing
        // exception would go unnoticed.
        bool thrown = false;
        try {
            PXW_FadeBitmap(t, s, 50);
        } catch (const char* text) {
            thrown = true;
            // The text is compared character by character, spelling included, so rewording the
            // message fails here.
            EXPECT_STREQ(text, "Bitmap size not match or dose not 24 bit colors");
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(t.Bytes(), tb);
        EXPECT_EQ(s.Bytes(), sb);
    }
}

TEST(FadeBitmap, ErrorCanBeCaughtAsAnUntypedPointer)
{
    Bmp t(2, 2), s(3, 2);
    const void* caught = nullptr;
    try {
        PXW_FadeBitmap(t, s, 10);
    } catch (const void* p) {
        // A thrown const char* reaches this handler through the standard pointer conversion to
        // const void*.
        caught = p;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(caught)), "Bitmap size not match or dose not 24 bit colors");
}

TEST(FadeBitmap, BadHandleReturnsQuietly)
{
    Bmp t(2, 2);
    t.Fill(1, 2, 3);
    const auto before = t.Bytes();
    int local = 0;
    // The address is readable memory but no bitmap. Percent 0 would replace the target completely
    // with the source, so a fade that went ahead would be visible.
    EXPECT_NO_THROW(PXW_FadeBitmap(t, reinterpret_cast<HBITMAP>(&local), 0));
    EXPECT_NO_THROW(PXW_FadeBitmap(nullptr, t, 0));
    EXPECT_EQ(t.Bytes(), before);
}

namespace {

// Reference walk of the area fade on image coordinates (row 0 at the top),
// for rectangles that stay inside both bitmaps.
void RefArea(const Bmp& t, int tl, int tt, const Bmp& s, int sl, int st, int n, int m, int p, std::vector<BYTE>& expect)
{
    const auto sb = s.Bytes();
    const int ht = t.Height(), hs = s.Height();
    for (int y = 0; y < m; ++y)
        for (int x = 0; x < n; ++x)
            for (int k = 0; k < 3; ++k) {
                // Rows are stored bottom-up: with height 10, image row 2 is memory row 7.
                const size_t ti = size_t((ht - 1 - (tt + y)) * t.Stride() + (tl + x) * 3 + k);
                const size_t si = size_t((hs - 1 - (st + y)) * s.Stride() + (sl + x) * 3 + k);
                // The source comes first because here it carries the percent; swapping the
                // arguments would describe PXW_FadeBitmap instead.
                expect[ti] = BYTE(RefFade(sb[si], expect[ti], p));
            }
}

} // namespace

TEST(FadeBitmapArea24, ClippingCases)
{
    // In the first case the target's left edge -3 is cut to 0, which moves the source's left from
    // 0 to 3 and leaves 7 - 3 = 4 columns. In the second, the right edge 12 is cut to 10, so 4 of
    // 6 columns remain.
    struct Case {
        int tw, th, sw, sh;
        RECT tr, sr;
        // area after clipping: target left/top, source left/top, n, m
        int tl, tt, sl, st, n, m;
    } cases[] = {
        {10, 10, 10, 10, {-3, 2, 4, 6}, {0, 0, 7, 4}, 0, 2, 3, 0, 4, 4},
        {10, 2, 10, 2, {6, 0, 12, 2}, {0, 0, 6, 2}, 6, 0, 0, 0, 4, 2},
        {10, 10, 8, 8, {2, 3, 6, 8}, {1, 1, 5, 6}, 2, 3, 1, 1, 4, 5},   // source smaller
        {10, 10, 10, 10, {0, 2, 4, 6}, {0, 0, 4, 6}, 0, 2, 0, 0, 4, 6}, // ties: source decides
        {6, 6, 6, 6, {0, 0, 6, 6}, {0, 0, 6, 6}, 0, 0, 0, 0, 6, 6},
    };
    std::mt19937 rng(13);
    for (auto& c : cases) {
        for (int p : {0, 33, 100}) {
            Bmp t(c.tw, c.th), s(c.sw, c.sh);
            t.Randomize(rng);
            s.Randomize(rng);
            auto expect = t.Bytes();
            const auto sb = s.Bytes();
            RefArea(t, c.tl, c.tt, s, c.sl, c.st, c.n, c.m, p, expect);
            // The pairs 99, 99 and -1, -1 take no part in the expected area, so the result must
            // not depend on them.
            PXW_FadeBitmapArea24(t, c.tr.left, c.tr.top, c.tr.right, c.tr.bottom, 99, 99, s, c.sr.left, c.sr.top,
                                 c.sr.right, c.sr.bottom, -1, -1, p);
            EXPECT_EQ(t.Bytes(), expect) << c.tr.left << " p=" << p;
            EXPECT_EQ(s.Bytes(), sb);
        }
    }
}

TEST(FadeBitmapArea24, NegativeTopsShiftThePartnerLikeTheLefts)
{
    std::mt19937 rng(14);
    Bmp t(6, 6), s(6, 6);
    t.Randomize(rng);
    s.Randomize(rng);
    auto expect = t.Bytes();
    // Target rows -2..3 against source rows 0..5: rows 0..3 against 2..5.
    RefArea(t, 1, 0, s, 0, 2, 4, 4, 100, expect);
    // At percent 100 the area becomes a plain copy of the source, so rows paired wrongly show up
    // directly.
    PXW_FadeBitmapArea24(t, 1, -2, 5, 4, 0, 0, s, 0, 0, 4, 6, 0, 0, 100);
    EXPECT_EQ(t.Bytes(), expect);
}

TEST(FadeBitmapArea24, BadHandlesChangeNothing)
{
    Bmp t(3, 3);
    t.Fill(9, 9, 9);
    const auto before = t.Bytes();
    int local = 0;
    // Percent 100 is the full-source setting here, as 0 is for PXW_FadeBitmap.
    PXW_FadeBitmapArea24(t, 0, 0, 3, 3, 0, 0, reinterpret_cast<HBITMAP>(&local), 0, 0, 3, 3, 0, 0, 100);
    PXW_FadeBitmapArea24(nullptr, 0, 0, 3, 3, 0, 0, t, 0, 0, 3, 3, 0, 0, 100);
    EXPECT_EQ(t.Bytes(), before);
}

TEST(FadeBitmapArea24, OverlappingAreasOfOneBitmapFollowTheByteOrder)
{
    // Source area one pixel left of the target area in the same rows: each
    // faded byte feeds the byte three places on, as the walk has it.
    std::mt19937 rng(15);
    for (int shift : {1, -1}) {
        Bmp b(40, 3);
        b.Randomize(rng);
        auto expect = b.Bytes();
        const int tl = shift > 0 ? 1 : 0, sl = shift > 0 ? 0 : 1;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 39 * 3; ++k) {
                // Memory rows are used without a flip, since both areas span the full height and
                // row r pairs with itself.
                const size_t ti = size_t(r * b.Stride() + tl * 3 + k);
                const size_t si = size_t(r * b.Stride() + sl * 3 + k);
                // The source is read from expect, not from a snapshot. With shift 1, byte 3 is
                // faded from byte 0 and byte 6 from the new byte 3, so a path that loads a wide
                // block before storing would use stale values. With shift -1 the source lies ahead
                // and is still unfaded when read.
                expect[ti] = BYTE(RefFade(expect[si], expect[ti], 70));
            }
        PXW_FadeBitmapArea24(b, tl, 0, tl + 39, 3, 0, 0, b, sl, 0, sl + 39, 3, 0, 0, 70);
        EXPECT_EQ(b.Bytes(), expect) << shift;
    }
}
