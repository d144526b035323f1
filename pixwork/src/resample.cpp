#include "resample.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pxw {

namespace {

// The accumulator's step: dst/src rounded to a 32-bit float when enlarging,
// -(src/dst) when shrinking, 0 for equal sizes.  The quotient is formed in
// extended precision before the one rounding to float.
float Step(int src, int dst)
{
    if (dst > src)
        return float((long double)dst / (long double)src);
    if (dst < src)
        return -float((long double)src / (long double)dst);
    return 0.0f;
}

#ifdef PXW_HAVE_SSSE3_DISPATCH
// Three loads a run cover shrinking to a third; steeper shrinking, which
// uses few of the bytes loaded, takes the pixel walk.
constexpr int kMaxRegisters = 3;

// The masks of runs 2i and 2i + 1 lie side by side, load by load, so a
// pair of runs shuffles with 32-byte masks: run j's masks start here, its
// mask for load k 32 * k bytes on.
size_t RunMaskOffset(size_t j, size_t registers)
{
    return (j / 2) * registers * 32 + (j % 2) * 16;
}

template <int R>
const BYTE* RunMasks(const BYTE* masks, size_t j)
{
    return masks + RunMaskOffset(j, R);
}

// One run's 16 bytes from R loads; `masks` from RunMasks.
template <int R>
PXW_TARGET_SSSE3 inline __m128i ShuffleRun(const BYTE* s, const BYTE* masks)
{
    using namespace simd;
    __m128i v = _mm_shuffle_epi8(Load(s), Load(masks));
    if (R > 1)
        v = _mm_or_si128(v, _mm_shuffle_epi8(Load(s + 16), Load(masks + 32)));
    if (R > 2)
        v = _mm_or_si128(v, _mm_shuffle_epi8(Load(s + 32), Load(masks + 64)));
    return v;
}

// Runs of 16 bytes one after another from run j, then the last one, which
// ends at the row's end.  Always inlined: in the AVX2 loop's function it is
// encoded as AVX2 code, which mixes with it without a transition.
template <int R>
PXW_TARGET_SSSE3 inline __attribute__((always_inline)) void ShuffleRunsFrom(size_t j, const BYTE* source, BYTE* out,
                                                                            size_t runs, const int32_t* load,
                                                                            const BYTE* masks, size_t lastOut)
{
    for (; j + 1 < runs; ++j)
        simd::Store(out + 16 * j, ShuffleRun<R>(source + load[j], RunMasks<R>(masks, j)));
    simd::Store(out + lastOut, ShuffleRun<R>(source + load[runs - 1], RunMasks<R>(masks, runs - 1)));
}

template <int R>
PXW_TARGET_SSSE3 void ShuffleRuns(const BYTE* source, BYTE* out, size_t runs, const int32_t* load, const BYTE* masks,
                                  size_t lastOut)
{
    ShuffleRunsFrom<R>(0, source, out, runs, load, masks, lastOut);
}

// Two runs a step: the 32-byte register's halves hold runs j and j + 1,
// each half loaded from its own run's source.
PXW_AVX2_INLINE __m256i LoadRunPair(const BYTE* first, const BYTE* second)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(simd::Load(first)), simd::Load(second), 1);
}

template <int R>
PXW_TARGET_AVX2 void ShufflePairs(const BYTE* source, BYTE* out, size_t runs, const int32_t* load, const BYTE* masks,
                                  size_t lastOut)
{
    using namespace simd;
    size_t j = 0;
    const BYTE* m = masks;
    for (BYTE* o = out; j + 2 < runs; j += 2, m += 32 * R, o += 32) {
        const BYTE* a = source + load[j];
        const BYTE* b = source + load[j + 1];
        __m256i v = _mm256_shuffle_epi8(LoadRunPair(a, b), v256::Load(m));
        if (R > 1)
            v = _mm256_or_si256(v, _mm256_shuffle_epi8(LoadRunPair(a + 16, b + 16), v256::Load(m + 32)));
        if (R > 2)
            v = _mm256_or_si256(v, _mm256_shuffle_epi8(LoadRunPair(a + 32, b + 32), v256::Load(m + 64)));
        v256::Store(o, v);
    }
    ShuffleRunsFrom<R>(j, source, out, runs, load, masks, lastOut);
}
#endif

} // namespace

void SampleIndices(int src, int dst, int32_t* index)
{
    // The accumulator can fall short when enlarging (the rounded step lies
    // below the exact quotient), which would run past the last source index:
    // such positions take the last source pixel or row instead.
    const float step = Step(src, dst);
    const int32_t last = src - 1;
    float acc = 0.0f;
    int64_t pos = 0;
    int written = 0;
    auto emit = [&] { index[written++] = int32_t(pos < last ? pos : last); };
    while (written < dst) {
        acc = acc + step;
        if (acc > 0.0f) {
            while (double(acc) > 0.999999) {
                emit();
                if (written == dst)
                    return;
                acc = acc - 1.0f;
            }
            ++pos;
        } else if (acc == 0.0f) {
            emit();
            ++pos;
        } else {
            emit();
            while (acc <= -1.0f) {
                acc = acc + 1.0f;
                ++pos;
            }
        }
    }
}

bool RowGather::Plan(const int32_t* column, size_t cols, int width)
{
    cols_ = cols;
    offset_.reset(new (std::nothrow) int32_t[cols]);
    if (!offset_)
        return false;
    for (size_t k = 0; k < cols; ++k)
        offset_[k] = 3 * column[k];
    // Output pixels before `wide_` are moved as 4 bytes: the extra byte is
    // read from the next source pixel and lands where the next output pixel
    // goes right after.  Neither holds for the last output pixel or for the
    // source row's last pixel (offsets never decrease, so those come last).
    wide_ = 0;
    while (wide_ + 1 < cols && offset_[wide_] < 3 * (width - 1))
        ++wide_;

    registers_ = 0;
    best_ = kWalk;
#ifdef PXW_HAVE_SSSE3_DISPATCH
    const size_t outBytes = 3 * cols, sourceBytes = 3 * size_t(width);
    if (!CpuHasSsse3() || outBytes < 16)
        return true;
    const size_t runs = (outBytes + 15) / 16;
    load_.reset(new (std::nothrow) int32_t[runs]);
    if (!load_)
        return false;
    // The source byte behind each of the 16 bytes of run j, in order.
    auto eachByte = [&](size_t j, auto use) {
        const size_t first = j + 1 < runs ? 16 * j : outBytes - 16;
        const int32_t* pixel = &offset_[first / 3];
        int32_t channel = int32_t(first % 3);
        for (size_t i = 0; i < 16; ++i) {
            use(i, *pixel + channel);
            if (++channel == 3) {
                channel = 0;
                ++pixel;
            }
        }
    };
    // Each run's lowest and highest source byte (not always its first and
    // last: a repeated pixel starts again at its blue byte).
    int32_t widest = 0;
    for (size_t j = 0; j < runs; ++j) {
        int32_t lo = INT32_MAX, hi = 0;
        eachByte(j, [&](size_t, int32_t at) {
            lo = std::min(lo, at);
            hi = std::max(hi, at);
        });
        load_[j] = lo;
        widest = std::max(widest, hi - lo + 1);
    }
    const int registers = (widest + 15) / 16;
    if (registers > kMaxRegisters || sourceBytes < size_t(16 * registers))
        return true;
    // Laid out as RunMasks reads them, a whole number of pairs.
    const size_t loadBytes = 16 * size_t(registers);
    const size_t maskBytes = (runs + 1) / 2 * 2 * loadBytes;
    masks_.reset(new (std::nothrow) BYTE[maskBytes]);
    if (!masks_)
        return false;
    std::memset(masks_.get(), 0x80, maskBytes);
    for (size_t j = 0; j < runs; ++j) {
        // Loads at the row's end start early enough to stay inside it.
        const int32_t from = std::min(load_[j], int32_t(sourceBytes - loadBytes));
        load_[j] = from;
        BYTE* m = masks_.get() + RunMaskOffset(j, size_t(registers));
        eachByte(j, [&](size_t i, int32_t at) { m[32 * ((at - from) / 16) + i] = BYTE((at - from) % 16); });
    }
    runs_ = runs;
    registers_ = registers;
#endif
    best_ = Has(kShufflePairs) ? kShufflePairs : Has(kShuffle) ? kShuffle : kWalk;
    return true;
}

bool RowGather::Has(Path path) const
{
    switch (path) {
    case kShufflePairs: return registers_ > 0 && CpuHasAvx2();
    case kShuffle: return registers_ > 0;
    case kWalk: return true;
    }
    return false;
}

void RowGather::Walk(const BYTE* source, BYTE* out) const
{
    size_t k = 0;
    for (; k < wide_; ++k, out += 3)
        std::memcpy(out, source + offset_[k], 4);
    for (; k < cols_; ++k, out += 3)
        std::memcpy(out, source + offset_[k], 3);
}

void RowGather::Run(Path path, const BYTE* source, BYTE* out) const
{
#ifdef PXW_HAVE_SSSE3_DISPATCH
    using Loop = void (*)(const BYTE*, BYTE*, size_t, const int32_t*, const BYTE*, size_t);
    static constexpr Loop kPairs[kMaxRegisters] = {ShufflePairs<1>, ShufflePairs<2>, ShufflePairs<3>};
    static constexpr Loop kRuns[kMaxRegisters] = {ShuffleRuns<1>, ShuffleRuns<2>, ShuffleRuns<3>};
    if (path != kWalk && registers_ > 0) {
        const Loop loop = (path == kShufflePairs ? kPairs : kRuns)[registers_ - 1];
        return loop(source, out, runs_, load_.get(), masks_.get(), 3 * cols_ - 16);
    }
#else
    (void)path;
#endif
    Walk(source, out);
}

} // namespace pxw
