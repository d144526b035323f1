// Picture files to and from 24-bit bitmaps: PNG, BMP, JPEG, TGA and GIF
// (its first frame) in, PNG or BMP out (by the file name's extension).
#pragma once

#include "pixwork_host.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

struct BitmapDeleter {
    void operator()(HBITMAP__* b) const { DeleteObject(b); }
};
using Bitmap = std::unique_ptr<HBITMAP__, BitmapDeleter>;

// The most memory a picture's 24-bit pixels may take.  A header declaring
// more is refused before anything is decoded.
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t(1) << 30;

// Reads a picture file into a new 24-bit bitmap made by PXW_create_DIB_24.
// Null on failure, with the reason in `error`, one line.
Bitmap ReadPicture(const Pixwork& api, const std::string& path, std::string& error);

// The same for a picture already in memory: what ReadPicture does once it
// has the file's bytes.
Bitmap DecodePicture(const Pixwork& api, const unsigned char* data, std::size_t size,
                     std::string& error, std::uint64_t maxPixelBytes = kMaxPixelBytes);

// True when the name ends in .png or .bmp (any case).
bool WritableFormat(const std::string& path);

// Writes a 24-bit bitmap to a temporary file beside `path` and renames it
// into place only when complete, so a failure leaves no output behind.
bool WritePicture(HBITMAP bmp, const std::string& path, std::string& error);

} // namespace host
