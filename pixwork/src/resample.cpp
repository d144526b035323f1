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

template <int R>
PXW_TARGET_SSSE3 inline __m128i ShuffleRun(const BYTE* s, const BYTE* masks)
{
    using namespace simd;
    __m128i v = _mm_shuffle_epi8(Load(s), Load(masks));
    if (R > 1)
        v = _mm_or_si128(v, _mm_shuffle_epi8(Load(s + 16), Load(masks + 16)));
    if (R > 2)
        v = _mm_or_si128(v, _mm_shuffle_epi8(Load(s + 32), Load(masks + 32)));
    return v;
}

// Runs of 16 bytes one after another, then the last one, which ends at the
// row's end.  With more than one load a run (shrinking), the row after this
// one is fetched meanwhile: the rows skipped defeat the processor's own
// prefetching.
template <int R>
PXW_TARGET_SSSE3 void ShuffleRuns(const BYTE* source, BYTE* out, size_t runs, const int32_t* load,
                                  const BYTE* masks, size_t lastOut, const BYTE* upcoming)
{
    BYTE* o = out;
    for (size_t j = 0; j + 1 < runs; ++j, masks += 16 * R, o += 16) {
        if (R > 1)
            _mm_prefetch(reinterpret_cast<const char*>(upcoming + load[j]), _MM_HINT_T0);
        simd::Store(o, ShuffleRun<R>(source + load[j], masks));
    }
    simd::Store(out + lastOut, ShuffleRun<R>(source + load[runs - 1], masks));
}

// Runs of one load, two a step: the 32-byte register's halves hold runs
// j and j + 1, whose masks lie side by side.
PXW_TARGET_AVX2 void ShufflePairs(const BYTE* source, BYTE* out, size_t runs, const int32_t* load,
                                  const BYTE* masks, size_t lastOut)
{
    using namespace simd;
    BYTE* o = out;
    size_t j = 0;
    for (; j + 2 < runs; j += 2, masks += 32, o += 32) {
        const __m256i pair = _mm256_inserti128_si256(
            _mm256_castsi128_si256(Load(source + load[j])), Load(source + load[j + 1]), 1);
        const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(masks));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_shuffle_epi8(pair, mask));
    }
    for (; j + 1 < runs; ++j, masks += 16, o += 16)
        Store(o, ShuffleRun<1>(source + load[j], masks));
    Store(out + lastOut, ShuffleRun<1>(source + load[runs - 1], masks));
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
    const size_t maskBytes = 16 * size_t(registers);
    masks_.reset(new (std::nothrow) BYTE[runs * maskBytes]);
    if (!masks_)
        return false;
    std::memset(masks_.get(), 0x80, runs * maskBytes);
    for (size_t j = 0; j < runs; ++j) {
        // Loads at the row's end start early enough to stay inside it.
        const int32_t from = std::min(load_[j], int32_t(sourceBytes - maskBytes));
        load_[j] = from;
        BYTE* m = masks_.get() + j * maskBytes;
        eachByte(j, [&](size_t i, int32_t at) {
            m[16 * ((at - from) / 16) + i] = BYTE((at - from) % 16);
        });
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
    case kShufflePairs:
        return registers_ == 1 && CpuHasAvx2();
    case kShuffle:
        return registers_ > 0;
    case kWalk:
        return true;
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

void RowGather::Run(Path path, const BYTE* source, BYTE* out, const BYTE* upcoming) const
{
#ifdef PXW_HAVE_SSSE3_DISPATCH
    const size_t lastOut = 3 * cols_ - 16;
    const int32_t* load = load_.get();
    const BYTE* masks = masks_.get();
    if (path == kShufflePairs)
        return ShufflePairs(source, out, runs_, load, masks, lastOut);
    if (path == kShuffle && registers_ == 1)
        return ShuffleRuns<1>(source, out, runs_, load, masks, lastOut, upcoming);
    if (path == kShuffle && registers_ == 2)
        return ShuffleRuns<2>(source, out, runs_, load, masks, lastOut, upcoming);
    if (path == kShuffle && registers_ == 3)
        return ShuffleRuns<3>(source, out, runs_, load, masks, lastOut, upcoming);
#else
    (void)path;
    (void)upcoming;
#endif
    Walk(source, out);
}

} // namespace pxw
