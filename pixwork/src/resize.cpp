// Nearest-neighbour resizing, driven by 32-bit float accumulators.
//
// Which source pixel or row each output pixel or row takes is decided by a
// float accumulator that adds one step per source pixel (row).  The column
// choice is the same for every output row, so it is planned once per call;
// rows are then gathered through that plan, and a row used again is copied
// from the output row before it.  Every output byte, padding included, is
// written here: the result needs no clearing beforehand.
#include "bitmap_model.h"
#include "effects.h"
#include "fresh_pages.h"
#include "resample.h"

#include <cstring>
#include <memory>
#include <new>

namespace pxw {

namespace {

// Samples the source into `out` (newHeight rows of outRowBytes); false
// when the sampling tables cannot be allocated.  Arguments already checked.
bool Resample(const BYTE* source, int width, int height, int64_t sourceRowBytes, BYTE* out, int newWidth, int newHeight,
              int64_t outRowBytes)
{
    const size_t cols = size_t(newWidth), rows = size_t(newHeight);
    std::unique_ptr<int32_t[]> map(new (std::nothrow) int32_t[cols + rows]);
    if (!map)
        return false;
    int32_t* column = map.get();
    int32_t* rowIndex = map.get() + cols;
    SampleIndices(width, newWidth, column);
    SampleIndices(height, newHeight, rowIndex);
    RowGather gather;
    if (!gather.Plan(column, cols, width))
        return false;

    const size_t pixelBytes = 3 * cols;
    const size_t padding = size_t(outRowBytes) - pixelBytes;
    int32_t assembled = -1;
    for (size_t r = 0; r < rows; ++r, out += outRowBytes) {
        if (rowIndex[r] == assembled) {
            std::memcpy(out, out - outRowBytes, size_t(outRowBytes));
            continue;
        }
        assembled = rowIndex[r];
        gather.Run(source + int64_t(assembled) * sourceRowBytes, out);
        std::memset(out + pixelBytes, 0, padding);
    }
    return true;
}

// Sizes below 1 describe no image: nothing could be sampled from them.
bool ValidResize(const BYTE* source, int width, int height, int64_t sourceRowBytes, int newWidth, int newHeight,
                 int64_t outRowBytes)
{
    return source && width >= 1 && height >= 1 && newWidth >= 1 && newHeight >= 1 &&
           sourceRowBytes >= int64_t(3) * width && outRowBytes >= int64_t(3) * newWidth;
}

} // namespace

int ResizeBuffer24(const BYTE* source, int width, int height, int64_t sourceRowBytes, BYTE** slot, int newWidth,
                   int newHeight, int64_t outRowBytes)
{
    if (!slot || !ValidResize(source, width, height, sourceRowBytes, newWidth, newHeight, outRowBytes))
        return 0;
    const size_t bytes = size_t(outRowBytes) * size_t(newHeight);
    std::unique_ptr<BYTE[]> result(new (std::nothrow) BYTE[bytes]);
    // Every byte is written next: fresh memory is best mapped at once.
    if (result)
        fresh_pages::Prepare(result.get(), bytes);
    if (!result || !Resample(source, width, height, sourceRowBytes, result.get(), newWidth, newHeight, outRowBytes)) {
        *slot = nullptr;
        return 0;
    }
    *slot = result.release();
    return 1;
}

int ReSizeData(const BYTE* source, int width, int height, int newWidth, int newHeight, BYTE** out)
{
    return ResizeBuffer24(source, width, height, int64_t(3) * width, out, newWidth, newHeight, int64_t(3) * newWidth);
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
        !Resample(source, bm.bmWidth, bm.bmHeight, sourceRow, static_cast<BYTE*>(created.dsBm.bmBits), newWidth,
                  newHeight, outRow)) {
        DeleteObject(result);
        return nullptr;
    }
    return result;
}

} // namespace pxw
