// The effects that work in place need no memory the size of the picture:
// under an address-space limit that leaves no room for a copy of it they
// give their results all the same.  (Memory of that size, taken fresh on
// every call, is faulted in page by page, which made a single call cost
// several later ones.)
#include "support.h"

#include "support/address_space.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace test;

namespace {

constexpr int kWidth = 2400, kHeight = 1500; // 10.8 MB a picture
constexpr rlim_t kRoom = 4u << 20;           // what the call may take besides

bool SameBytes(const Bmp& a, const Bmp& b)
{
    return a.Size() == b.Size() && std::memcmp(a.Bits(), b.Bits(), a.Size()) == 0;
}

// Runs `call` in a child process that can take at most kRoom bytes more
// address space; true when it then left `target` holding the bytes of
// `expect`.  The pictures are compared in place, and no test here frees a
// block of their size from the heap before: the child could reuse it.
bool GivesUnderLimit(const Bmp& target, const Bmp& expect, const std::function<void()>& call)
{
    return testutil::ExitStatusUnderAddressLimit(kRoom, [&] {
               call();
               return SameBytes(target, expect) ? 0 : 1;
           }) == 0;
}

// A picture with flat areas, edges between them and a little noise.
void Paint(const Bmp& b, unsigned seed)
{
    BYTE* const bits = b.Bits();
    const int stride = b.Stride();
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) {
            const unsigned noise = ((unsigned(r) * 2654435761u) ^ (unsigned(c) * 40503u) ^ seed) >> 29;
            const unsigned v = (unsigned(r / 7 + c / 5) + (noise == 0)) * 37;
            BYTE* p = bits + size_t(r) * stride + 3 * c;
            p[0] = BYTE(v);
            p[1] = BYTE(v >> 2);
            p[2] = BYTE(v >> 4);
        }
}

bool SkippedUnderSanitizers()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace

TEST(WorkingMemory, BlurNeedsNoCopyOfThePicture)
{
    if (SkippedUnderSanitizers())
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    Bmp picture(kWidth, kHeight), blurred(kWidth, kHeight);
    Paint(picture, 1);
    std::memcpy(blurred.Bits(), picture.Bits(), picture.Size());
    PXW_CreateBitmapBlure(blurred, 0, 2);
    ASSERT_FALSE(SameBytes(blurred, picture));
    EXPECT_TRUE(GivesUnderLimit(picture, blurred, [&] { PXW_CreateBitmapBlure(picture, 0, 2); }));
}

TEST(WorkingMemory, WaterMarkNeedsNoCopyOfTheMark)
{
    if (SkippedUnderSanitizers())
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    Bmp target(kWidth, kHeight), mark(kWidth, kHeight), stamped(kWidth, kHeight);
    Paint(target, 2);
    Paint(mark, 3);
    std::memcpy(stamped.Bits(), target.Bits(), target.Size());
    BYTE* const out = stamped.Bits();
    const BYTE* const grey = mark.Bits();
    const size_t stride = size_t(stamped.Stride());
    for (int r = 0; r < kHeight; ++r)
        for (int c = (r + 1) % 2; c < kWidth; c += 2)
            std::memset(out + r * stride + 3 * c, grey[r * stride + 3 * c], 3);
    EXPECT_TRUE(GivesUnderLimit(target, stamped, [&] { PXW_AddWaterMark(target, mark, 0); }));
}
