// The stand-in's pixel memory (Linux): zeroed and apart at every size, large
// pictures on huge pages, freed memory reused only cleared and given back
// beyond what is kept.
#include "mappings.h"
#include "support/dib.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testutil::MakeDib;

constexpr size_t kHugePage = size_t(2) << 20;

// A bitmap deleted when the test ends, with its pixel memory.
class Dib {
public:
    Dib(LONG width, LONG height, WORD bits = 24) : h_(MakeDib(width, height, bits, &bits_)) {}
    ~Dib() { DeleteObject(h_); }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    HBITMAP get() const { return h_; }
    BYTE* Bits() const { return static_cast<BYTE*>(bits_); }
    size_t Size() const
    {
        BITMAP bm;
        return GetObjectA(h_, sizeof bm, &bm) ? size_t(bm.bmWidthBytes) * size_t(bm.bmHeight) : 0;
    }

private:
    void* bits_ = nullptr;
    HBITMAP h_;
};

bool AllBytesAre(const Dib& d, BYTE value)
{
    const BYTE* p = d.Bits();
    return p && std::all_of(p, p + d.Size(), [value](BYTE b) { return b == value; });
}

struct Shape {
    LONG width, height;
    WORD bits;
};

// Around the size from which pictures are mapped (2,097,152 bytes), a
// 4K picture and a tiny one.
const Shape kShapes[] = {{1000, 699, 24},  {1000, 700, 24},  {1280, 720, 24},
                         {3840, 2160, 24}, {3840, 2160, 32}, {7, 5, 24}};

TEST(PictureMemory, EverySizeIsZeroedWritableAndApart)
{
    std::vector<std::unique_ptr<Dib>> dibs;
    for (const Shape& s : kShapes) {
        dibs.push_back(std::make_unique<Dib>(s.width, s.height, s.bits));
        ASSERT_NE(dibs.back()->get(), nullptr);
        EXPECT_TRUE(AllBytesAre(*dibs.back(), 0)) << s.width << "x" << s.height;
        std::memset(dibs.back()->Bits(), int(dibs.size()), dibs.back()->Size());
    }
    for (size_t i = 0; i < dibs.size(); ++i)
        EXPECT_TRUE(AllBytesAre(*dibs[i], BYTE(i + 1))) << kShapes[i].width;
}

TEST(PictureMemory, AFreedLargePictureServesTheNextOfItsSizeCleared)
{
    BYTE* freed = nullptr;
    {
        Dib first(1280, 720);
        ASSERT_NE(first.get(), nullptr);
        std::memset(first.Bits(), 0xFF, first.Size());
        freed = first.Bits();
    }
    // One row more still fits the same whole huge pages.
    Dib next(1280, 721);
    EXPECT_EQ(next.Bits(), freed);
    EXPECT_TRUE(AllBytesAre(next, 0));
}

TEST(PictureMemory, LargePicturesStartOnAHugePageAndAskForHugePages)
{
    if (!testutil::SystemHasHugePages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    Dib large(3840, 2160);
    ASSERT_NE(large.get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large.Bits()) % kHugePage, 0u);
    EXPECT_TRUE(testutil::AsksForHugePages(large.Bits()));
    EXPECT_TRUE(testutil::AsksForHugePages(large.Bits() + large.Size() - 1));
}

TEST(PictureMemory, DeletedPicturesGiveTheirMemoryBack)
{
    // Sizes that never share a length in whole huge pages, 9 to 72 MB, 1.2
    // GB in all: what is kept for reuse stays within 64 MiB.
    const size_t before = testutil::AddressSpace();
    for (LONG rows = 3000; rows < 24000; rows += 700) {
        Dib d(1000, rows);
        ASSERT_NE(d.get(), nullptr) << rows;
        d.Bits()[d.Size() - 1] = 1;
    }
    EXPECT_LE(testutil::AddressSpace(), before + (size_t(64) << 20));
}

TEST(PictureMemory, LargePicturesFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                Dib d(1280, 720 + (i + t) % 3 * 400);
                ASSERT_TRUE(AllBytesAre(d, 0));
                std::memset(d.Bits(), t + 1, d.Size());
                ASSERT_TRUE(AllBytesAre(d, BYTE(t + 1)));
            }
        });
    for (auto& th : threads)
        th.join();
}

} // namespace
