// Nearest-neighbour resizing, driven by 32-bit float accumulators.
//
// Which source pixel or row each output pixel or row takes is decided by a
// float accumulator that adds one step per source pixel (row).  The column
// choice is the same for every output row, so it is worked out once per call
// as a table of byte offsets; rows are then gathered through that table, and
// a row used again is copied from the output row before it.
#include "bitmap_model.h"
#include "effects.h"

#include <cstring>
#include <memory>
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

// Fills index[0..dst) with the source index each output position takes.
// The accumulator can fall short when enlarging (the rounded step lies
// below the exact quotient), which would run past the last source index:
// such positions take the last source pixel or row instead.
void SampleIndices(int src, int dst, int32_t* index)
{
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

// Samples the source into `out` (newHeight rows of outRowBytes); false
// when the sampling tables cannot be allocated.  Arguments already checked.
bool Resample(const BYTE* source, int width, int height, int64_t sourceRowBytes, BYTE* out,
              int newWidth, int newHeight, int64_t outRowBytes)
{
    const size_t cols = size_t(newWidth), rows = size_t(newHeight);
    std::unique_ptr<int32_t[]> map(new (std::nothrow) int32_t[cols + rows]);
    if (!map)
        return false;
    int32_t* colOffset = map.get();
    int32_t* rowIndex = map.get() + cols;
    SampleIndices(width, newWidth, colOffset);
    SampleIndices(height, newHeight, rowIndex);
    for (size_t k = 0; k < cols; ++k)
        colOffset[k] *= 3;
    // Output pixels before `wide` are moved as 4 bytes: the extra byte is
    // read from the next source pixel and lands where the next output pixel
    // goes right after.  Neither holds for the last output pixel or for the
    // source row's last pixel (offsets never decrease, so those come last).
    size_t wide = 0;
    while (wide + 1 < cols && colOffset[wide] < 3 * (width - 1))
        ++wide;

    const size_t pixelBytes = 3 * cols;
    const size_t padding = size_t(outRowBytes) - pixelBytes;
    int32_t assembled = -1;
    for (size_t r = 0; r < rows; ++r, out += outRowBytes) {
        if (rowIndex[r] == assembled) {
            std::memcpy(out, out - outRowBytes, size_t(outRowBytes));
            continue;
        }
        assembled = rowIndex[r];
        const BYTE* srcRow = source + int64_t(assembled) * sourceRowBytes;
        BYTE* o = out;
        size_t k = 0;
        for (; k < wide; ++k, o += 3)
            std::memcpy(o, srcRow + colOffset[k], 4);
        for (; k < cols; ++k, o += 3)
            std::memcpy(o, srcRow + colOffset[k], 3);
        std::memset(out + pixelBytes, 0, padding);
    }
    return true;
}

// Sizes below 1 describe no image: nothing could be sampled from them.
bool ValidResize(const BYTE* source, int width, int height, int64_t sourceRowBytes,
                 int newWidth, int newHeight, int64_t outRowBytes)
{
    return source && width >= 1 && height >= 1 && newWidth >= 1 && newHeight >= 1 &&
           sourceRowBytes >= int64_t(3) * width && outRowBytes >= int64_t(3) * newWidth;
}

} // namespace

int ResizeBuffer24(const BYTE* source, int width, int height, int64_t sourceRowBytes,
                   BYTE** slot, int newWidth, int newHeight, int64_t outRowBytes)
{
    if (!slot ||
        !ValidResize(source, width, height, sourceRowBytes, newWidth, newHeight, outRowBytes))
        return 0;
    std::unique_ptr<BYTE[]> result(new (std::nothrow) BYTE[size_t(outRowBytes) * size_t(newHeight)]);
    if (!result ||
        !Resample(source, width, height, sourceRowBytes, result.get(), newWidth, newHeight,
                  outRowBytes)) {
        *slot = nullptr;
        return 0;
    }
    *slot = result.release();
    return 1;
}

int ReSizeData(const BYTE* source, int width, int height, int newWidth, int newHeight,
               BYTE** out)
{
    return ResizeBuffer24(source, width, height, int64_t(3) * width, out, newWidth, newHeight,
                          int64_t(3) * newWidth);
}

HBITMAP ResizeImage(HBITMAP bmp, int newWidth, int newHeight)
{
    DIBSECTION ds;
    if (!ReadDib(bmp, ds) || !Holds24(ds.dsBm))
        return nullptr;
    const BITMAP& bm = ds.dsBm;
    const auto* source = static_cast<const BYTE*>(bm.bmBits);
    const int64_t sourceRow = RowStride24(bm.bmWidth), outRow = RowStride24(newWidth);
    if (!ValidResize(source, bm.bmWidth, bm.bmHeight, sourceRow, newWidth, newHeight, outRow))
        return nullptr;
    // The samples go straight into the new bitmap's memory.
    HBITMAP result = CreateDib24(newWidth, newHeight, nullptr);
    DIBSECTION created;
    if (!ReadDib(result, created) || !Holds24(created.dsBm) ||
        !Resample(source, bm.bmWidth, bm.bmHeight, sourceRow,
                  static_cast<BYTE*>(created.dsBm.bmBits), newWidth, newHeight, outRow)) {
        DeleteObject(result);
        return nullptr;
    }
    return result;
}

} // namespace pxw
