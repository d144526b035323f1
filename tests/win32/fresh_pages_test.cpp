// Fresh memory (Linux): mapped straight from the system it is zero, starts
// on a huge page and asks for them, and is given back whole.  Prepared for
// writing, what it holds stays, fresh memory asks for huge pages inside and
// has its ends mapped, memory in use is left alone; pages mapped on request
// or by another thread ahead of a writer keep what they hold.
#include "fresh_pages.h"
#include "mappings.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

using fresh_pages::kHugePage;
using testutil::PageMapped;
using BYTE = unsigned char;

// A fresh anonymous mapping, unmapped when the test ends.
class Mapping {
public:
    explicit Mapping(size_t n) : n_(n), p_(mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~Mapping()
    {
        if (p_ != MAP_FAILED)
            munmap(p_, n_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool ok() const { return p_ != MAP_FAILED; }
    void* Start() const { return p_; }
    // A huge page boundary in it with more than a huge page before it.
    BYTE* Boundary() const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p_) + 2 * kHugePage;
        return reinterpret_cast<BYTE*>(at / kHugePage * kHugePage);
    }

private:
    size_t n_;
    void* p_;
};

// A buffer as the heap hands out a large one: starting and ending inside
// small pages, with three whole huge pages between.
struct Buffer {
    BYTE* p;
    size_t n;
};

Buffer OddBuffer(const Mapping& m)
{
    BYTE* p = m.Boundary() - 5 * 4096 - 16;
    return {p, size_t(m.Boundary() + 3 * kHugePage + 3 * 4096 + 100 - p)};
}

// Whether the kernel maps pages on request (MADV_POPULATE_WRITE, 5.14).
bool KernelMapsOnRequest()
{
    Mapping probe(4096);
    return probe.ok() && madvise(probe.Start(), 4096, 23) == 0;
}

TEST(FreshPages, MappedPagesAreZeroStartOnAHugePageAndAreGivenBackWhole)
{
    const size_t before = testutil::AddressSpace();
    // Of any length, as the unzip library's buffers are.
    const size_t n = 5 * kHugePage + 12345;
    auto* p = static_cast<BYTE*>(fresh_pages::MapPages(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHugePage, 0u);
    EXPECT_TRUE(std::all_of(p, p + n, [](BYTE v) { return v == 0; }));
    if (testutil::SystemHasHugePages()) {
        EXPECT_TRUE(testutil::AsksForHugePages(p));
        EXPECT_TRUE(testutil::AsksForHugePages(p + n - 1));
    }
    std::fill(p, p + n, BYTE(0x5A));
    // What was reserved to find a huge page boundary is given back at once.
    EXPECT_LT(testutil::AddressSpace(), before + n + kHugePage);
    fresh_pages::UnmapPages(p, n);
    EXPECT_LE(testutil::AddressSpace(), before);
}

TEST(FreshPages, WhatTheMemoryHoldsStays)
{
    Mapping m(8 * kHugePage);
    ASSERT_TRUE(m.ok());
    const Buffer b = OddBuffer(m);
    // Written in its first part only, so its last page is still fresh.
    const size_t written = kHugePage + 12345;
    for (size_t i = 0; i < written; ++i)
        b.p[i] = BYTE(i * 7 + 1);
    fresh_pages::Prepare(b.p, b.n);
    for (size_t i = 0; i < written; ++i)
        ASSERT_EQ(b.p[i], BYTE(i * 7 + 1)) << i;
    EXPECT_TRUE(std::all_of(b.p + written, b.p + b.n, [](BYTE v) { return v == 0; }));
    std::fill(b.p, b.p + b.n, BYTE(0x5A));
    EXPECT_TRUE(std::all_of(b.p, b.p + b.n, [](BYTE v) { return v == 0x5A; }));
}

TEST(FreshPages, FreshMemoryAsksForHugePagesInsideAndHasItsEndsMapped)
{
    if (!testutil::SystemHasHugePages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    Mapping m(8 * kHugePage);
    ASSERT_TRUE(m.ok());
    const Buffer b = OddBuffer(m);
    fresh_pages::Prepare(b.p, b.n);
    const BYTE* inside = m.Boundary();
    EXPECT_TRUE(testutil::AsksForHugePages(inside));
    EXPECT_TRUE(testutil::AsksForHugePages(inside + 3 * kHugePage - 1));
    EXPECT_FALSE(testutil::AsksForHugePages(b.p));
    EXPECT_FALSE(testutil::AsksForHugePages(b.p + b.n - 1));
    if (KernelMapsOnRequest()) {
        EXPECT_TRUE(PageMapped(b.p));
        EXPECT_TRUE(PageMapped(inside - 1));
        EXPECT_TRUE(PageMapped(inside + 3 * kHugePage));
        EXPECT_TRUE(PageMapped(b.p + b.n - 1));
    }
}

TEST(FreshPages, MemoryInUseIsLeftAlone)
{
    Mapping m(8 * kHugePage);
    ASSERT_TRUE(m.ok());
    const Buffer b = OddBuffer(m);
    b.p[b.n - 1] = 1; // in use: its last page is mapped
    fresh_pages::Prepare(b.p, b.n);
    EXPECT_FALSE(PageMapped(b.p));
    EXPECT_FALSE(testutil::AsksForHugePages(m.Boundary()));
    EXPECT_EQ(b.p[b.n - 1], 1);
}

TEST(FreshPages, PagesMappedOnRequestKeepWhatTheyHold)
{
    if (!KernelMapsOnRequest())
        GTEST_SKIP() << "this kernel maps no pages on request";
    Mapping m(8 * kHugePage);
    ASSERT_TRUE(m.ok());
    const Buffer b = OddBuffer(m);
    b.p[-1] = 7; // the page before holds other memory
    b.p[0] = 9;
    ASSERT_TRUE(fresh_pages::PopulatePages(b.p, b.n));
    EXPECT_TRUE(PageMapped(b.p + b.n - 1));
    EXPECT_TRUE(PageMapped(b.p + b.n / 2));
    EXPECT_EQ(b.p[-1], 7);
    EXPECT_EQ(b.p[0], 9);
    EXPECT_TRUE(std::all_of(b.p + 1, b.p + b.n, [](BYTE v) { return v == 0; }));
}

// A writer filling a buffer while another thread maps its pages ahead, or
// stopped halfway: every byte is the writer's.
TEST(FreshPages, PagesMappedAheadOfAWriterKeepWhatItWrites)
{
    for (const size_t stopAt : {size_t(0), size_t(3 * kHugePage)}) {
        Mapping m(8 * kHugePage);
        ASSERT_TRUE(m.ok());
        const Buffer b = OddBuffer(m);
        {
            std::optional<fresh_pages::PopulateAhead> ahead(std::in_place, b.p, b.n);
            for (size_t i = 0; i < b.n; ++i) {
                if (i == stopAt && stopAt)
                    ahead.reset();
                b.p[i] = BYTE(i * 13 + 5);
            }
        }
        for (size_t i = 0; i < b.n; ++i)
            ASSERT_EQ(b.p[i], BYTE(i * 13 + 5)) << i << " stopped at " << stopAt;
    }
}

} // namespace
