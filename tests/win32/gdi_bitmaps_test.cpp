/*
 * Checks the bitmap part of the GDI interface: record layouts, creation, querying and deletion of
 * DIB sections, and the screen context. The bitmap tests follow one path: MakeDib creates a
 * bitmap, GetObjectA describes it and DeleteObject ends it. The tests share no state and delete
 * the bitmaps they create.
 */
#include "support/dib.h"
#include "winapi_public.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Also built for Windows, where it runs against the real GDI: the same
// expectations hold for both.
using testutil::MakeDib;

// The offsets pin the padding that the pointer size brings. Two WORDs end BITMAP's fixed part at
// byte 20; a 4-byte pointer follows directly (24 in all), an 8-byte one is aligned to 24 (32 in
// all). In the 64-bit DIBSECTION, 32 + 40 + 12 bytes give 84, so the 8-byte handle moves to 88.
TEST(Win32Layout, RecordsHaveWindowsLayout)
{
    EXPECT_EQ(sizeof(RECT), 16u);
    EXPECT_EQ(sizeof(SIZE), 8u);
    EXPECT_EQ(sizeof(RGBQUAD), 4u);
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
    EXPECT_EQ(sizeof(BITMAPINFO), 44u);
    EXPECT_EQ(offsetof(BITMAP, bmPlanes), 16u);
    EXPECT_EQ(offsetof(BITMAP, bmBitsPixel), 18u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biSizeImage), 20u);
    if (sizeof(void*) == 4) {
        EXPECT_EQ(sizeof(BITMAP), 24u);
        EXPECT_EQ(sizeof(DIBSECTION), 84u);
    } else {
        EXPECT_EQ(offsetof(BITMAP, bmBits), 24u);
        EXPECT_EQ(sizeof(BITMAP), 32u);
        EXPECT_EQ(offsetof(DIBSECTION, dsBmih), 32u);
        EXPECT_EQ(offsetof(DIBSECTION, dshSection), 88u);
        EXPECT_EQ(sizeof(DIBSECTION), 104u);
    }
}

// The stride is the row length rounded up to 4 bytes: 5 pixels of 24 bits take 15 bytes and so 16,
// while 4 pixels take 12 and need no padding.
struct DepthCase {
    LONG width;
    WORD bits;
    LONG stride;
};

class CreateDib : public ::testing::TestWithParam<DepthCase> {};

TEST_P(CreateDib, RowLengthAndImageSizeAsWindowsFillsThem)
{
    const DepthCase c = GetParam();
    void* pixels = nullptr;
    HBITMAP b = MakeDib(c.width, 3, c.bits, &pixels);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(pixels, nullptr);
    DIBSECTION ds;
    // GetObjectA returns the number of bytes it filled, so equality with the whole record proves
    // that the DIBSECTION form was given.
    ASSERT_EQ(GetObjectA(b, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, c.width);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
    EXPECT_EQ(ds.dsBm.bmPlanes, 1);
    EXPECT_EQ(ds.dsBm.bmBits, pixels);
    EXPECT_EQ(ds.dsBmih.biSizeImage, DWORD(c.stride * 3));
    EXPECT_EQ(ds.dsBmih.biBitCount, c.bits);
    // The memory is zeroed and all of it is writable.
    std::vector<BYTE> zero(size_t(c.stride) * 3, 0);
    EXPECT_EQ(std::memcmp(pixels, zero.data(), zero.size()), 0);
    // Covers the padding at the end of the rows as well, since the size is the stride times three
    // rows.
    std::memset(pixels, 0xAB, zero.size());
    EXPECT_NE(DeleteObject(b), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, CreateDib,
                         ::testing::Values(DepthCase{1, 24, 4}, DepthCase{2, 24, 8}, DepthCase{3, 24, 12},
                                           DepthCase{4, 24, 12}, DepthCase{5, 24, 16}, DepthCase{7, 24, 24},
                                           DepthCase{8, 24, 24}, DepthCase{5, 8, 8}, DepthCase{5, 16, 12},
                                           DepthCase{5, 32, 20}));

TEST(Win32Bitmaps, GetObjectFillsBitmapOrDibSectionBySize)
{
    HBITMAP b = MakeDib(10, 4, 24);
    BITMAP bm;
    EXPECT_EQ(GetObjectA(b, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 10);
    EXPECT_EQ(bm.bmWidthBytes, 32);
    // A buffer between the two sizes gets the BITMAP only.
    std::vector<BYTE> mid(sizeof(DIBSECTION) - 1, 0xEE);
    EXPECT_EQ(GetObjectA(b, int(mid.size()), mid.data()), int(sizeof(BITMAP)));
    // The byte just past the BITMAP still has its fill value, so nothing was written there beyond
    // the reported length.
    EXPECT_EQ(mid[sizeof(BITMAP)], 0xEE);
    // Too small for either: nothing.
    EXPECT_EQ(GetObjectA(b, int(sizeof(BITMAP)) - 1, mid.data()), 0);
    DeleteObject(b);
}

TEST(Win32Bitmaps, RejectedHandlesTouchNothing)
{
    HBITMAP b = MakeDib(4, 4, 24);
    ASSERT_NE(DeleteObject(b), 0);
    HBITMAP fresh = MakeDib(4, 4, 24); // may reuse the freed memory
    int local = 0;
    std::vector<HANDLE> rejected{HANDLE(nullptr), HANDLE(&local), HANDLE(uintptr_t(0x1234))};
    // Windows may hand the freed value out again; the stand-in never does.
    if (fresh != b)
        rejected.push_back(HANDLE(b));
    for (HANDLE h : rejected) {
        DIBSECTION ds;
        // A known fill lets the loop below detect even one byte changed by a call that reports
        // failure.
        std::memset(&ds, 0x5A, sizeof ds);
        EXPECT_EQ(GetObjectA(h, sizeof ds, &ds), 0);
        const BYTE* raw = reinterpret_cast<const BYTE*>(&ds);
        for (size_t i = 0; i < sizeof ds; ++i)
            ASSERT_EQ(raw[i], 0x5A);
        EXPECT_EQ(DeleteObject(h), 0);
    }
    EXPECT_NE(DeleteObject(fresh), 0);
}

TEST(Win32Bitmaps, CreationRefusesWhatItCannotDescribe)
{
    EXPECT_EQ(MakeDib(0, 4, 24), nullptr);
    EXPECT_EQ(MakeDib(-3, 4, 24), nullptr);
    EXPECT_EQ(MakeDib(4, 0, 24), nullptr);
    EXPECT_EQ(MakeDib(4, 4, 12), nullptr);
    // One such row alone needs about 6.4 GB, beyond what a 32-bit size field can hold.
    EXPECT_EQ(MakeDib(0x7FFFFFFF, 0x7FFFFFFF, 24), nullptr);
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(Win32Bitmaps, ScreenContext)
{
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
}

TEST(Win32Bitmaps, SafeFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                HBITMAP b = MakeDib(8 + i % 5, 3, 24);
                BITMAP bm;
                // A failed ASSERT returns from the lambda only, so one thread stops while the
                // others run on to the join.
                ASSERT_NE(GetObjectA(b, sizeof bm, &bm), 0);
                ASSERT_EQ(bm.bmHeight, 3);
                ASSERT_NE(DeleteObject(b), 0);
                ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), 0);
            }
        });
    for (auto& th : threads)
        th.join();
}

} // namespace
