#include "support.h"

#include "blur_rows.h"

#include <gtest/gtest.h>

using namespace test;

namespace {

void SetGrey(const Bmp& b, int r, int c, BYTE v)
{
    BYTE* p = b.Px(r, c);
    p[0] = p[1] = p[2] = v;
}

// The blur written as plainly as possible: per pass, read every centre from
// a snapshot and write its eight neighbours into a copy in scan order.
std::vector<BYTE> RefBlur(std::vector<BYTE> px, int w, int h, int stride, int passes)
{
    auto at = [&](std::vector<BYTE>& v, int r, int c) { return &v[size_t(r * stride + 3 * c)]; };
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<BYTE> work = px;
        for (int r = 1; r < h - 1; ++r)
            for (int c = 1; c < w - 1; ++c) {
                BYTE* P = at(px, r, c);
                const int nb[4][2] = {{r - 1, c}, {r + 1, c}, {r, c + 1}, {r, c - 1}};
                bool flat = true;
                for (auto& n : nb)
                    flat = flat && Pix(at(px, n[0], n[1])) == Pix(P);
                if (flat)
                    continue;
                const int out[8][2] = {{r, c - 1},     {r, c + 1},     {r - 1, c},     {r + 1, c},
                                       {r - 1, c - 1}, {r - 1, c + 1}, {r + 1, c - 1}, {r + 1, c + 1}};
                for (auto& o : out)
                    for (int k = 0; k < 3; ++k)
                        at(work, o[0], o[1])[k] = BYTE((at(px, o[0], o[1])[k] + P[k]) >> 1);
            }
        px = work;
    }
    return px;
}

} // namespace

TEST(Blur, SinglePointSpreadsAsExpected)
{
    Bmp b(5, 5);
    b.Fill(0, 0, 0);
    SetGrey(b, 2, 2, 200);
    PXW_CreateBitmapBlure(b, 0, 1);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const int expect = ((r == 2 && c == 2) || (r == 1 && c == 1)) ? 100 : 0;
            EXPECT_EQ(b.Px(r, c)[1], expect) << r << "," << c;
        }
    PXW_CreateBitmapBlure(b, 0, 1);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            int expect = 0;
            if (r == 0 && c == 0)
                expect = 50;
            if (r == 1 && c == 1)
                expect = 100;
            if (r == 2 && c == 2)
                expect = 50;
            EXPECT_EQ(b.Px(r, c)[0], expect) << r << "," << c;
        }
}

TEST(Blur, EdgePixelIsOnlyANeighbour)
{
    Bmp b(5, 5);
    b.Fill(0, 0, 0);
    SetGrey(b, 0, 2, 200);
    PXW_CreateBitmapBlure(b, 0, 1);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(b.Px(r, c)[2], (r == 0 && c == 2) ? 100 : 0);
}

TEST(Blur, MatchesThePlainWalkOnRandomPictures)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 60; ++round) {
        const int w = 3 + int(rng() % 30), h = 3 + int(rng() % 20);
        const int colours = 1 + int(rng() % 4), passes = 1 + int(rng() % 3);
        Bmp b(w, h);
        // Few colours, so flat centres occur as well as edges; now and then
        // a channel differs alone.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                SetGrey(b, r, c, BYTE((rng() % colours) * 60));
                if (rng() % 16 == 0)
                    b.Px(r, c)[rng() % 3] ^= 1;
            }
        const auto expect = RefBlur(b.Bytes(), w, h, b.Stride(), passes);
        PXW_CreateBitmapBlure(b, int(rng()), passes);
        ASSERT_EQ(b.Bytes(), expect) << w << "x" << h << " passes " << passes;
    }
}

TEST(Blur, LeftAloneCases)
{
    std::mt19937 rng(32);
    struct Case {
        int w, h, bits, passes;
    } cases[] = {{6, 6, 24, 0}, {6, 6, 24, -3}, {2, 9, 24, 4}, {9, 2, 24, 4}, {6, 6, 8, 2}, {6, 6, 32, 2}};
    for (auto& c : cases) {
        Bmp b(c.w, c.h, c.bits);
        b.Randomize(rng);
        const auto before = b.Bytes();
        PXW_CreateBitmapBlure(b, 0, c.passes);
        EXPECT_EQ(b.Bytes(), before) << c.w << "x" << c.h << "@" << c.bits << " " << c.passes;
    }
    Bmp flat(8, 8);
    flat.Fill(40, 50, 60);
    const auto before = flat.Bytes();
    PXW_CreateBitmapBlure(flat, 0, 5);
    EXPECT_EQ(flat.Bytes(), before);
    PXW_CreateBitmapBlure(nullptr, 0, 5);
}

// Every row loop against the plain walk, on pictures from 3 pixels wide to
// several steps of the widest path, with rows longer than their pixels and
// every mix of flat and textured areas; each picture's memory is exactly
// its rows, so reads past them show under AddressSanitizer.
TEST(BlurKernels, EveryPathMatchesThePlainWalk)
{
    std::mt19937 rng(33);
    const auto kernels = pxw::BlurRowKernels();
    for (int round = 0; round < 300; ++round) {
        const int w = 3 + int(rng() % 120), h = 3 + int(rng() % 10);
        const int stride = int(Stride24(w)) + 4 * int(rng() % 3);
        const int passes = 1 + int(rng() % 3);
        // Few colours give flat centres and edges; all 256 give texture
        // where every centre counts.
        const int colours = round % 4 == 0 ? 256 : 1 + int(rng() % 5);
        std::vector<BYTE> px(size_t(stride) * size_t(h));
        for (auto& b : px)
            b = BYTE(rng());
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                BYTE* p = &px[size_t(r * stride + 3 * c)];
                p[0] = p[1] = p[2] = BYTE((rng() % colours) * 51);
                if (rng() % 16 == 0)
                    p[rng() % 3] ^= 1;
            }
        const auto expect = RefBlur(px, w, h, stride, passes);
        for (const auto& k : kernels) {
            auto got = px;
            ASSERT_EQ(pxw::BlurPicture(got.data(), size_t(w), size_t(h), size_t(stride), passes, *k.run),
                      pxw::BlurOutcome::kBlurred);
            ASSERT_EQ(got, expect) << k.name << " " << w << "x" << h << " stride " << stride << " passes " << passes
                                   << " colours " << colours;
        }
    }
}
