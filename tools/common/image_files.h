// Picture files to and from 24-bit bitmaps: PNG, BMP, JPEG, TGA and GIF
// (its first frame) in, PNG, BMP or JPEG out (by the file name's
// extension).  The bitmaps have no alpha channel; it travels beside them.
#pragma once

#include "pixwork_host.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct BitmapDeleter {
    void operator()(HBITMAP__* b) const { DeleteObject(b); }
};
using Bitmap = std::unique_ptr<HBITMAP__, BitmapDeleter>;

// The most memory a picture's 24-bit pixels may take.  A header declaring
// more is refused before anything is decoded.
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t(1) << 30;

// A picture's alpha channel: one byte a pixel, top row first; empty for a
// picture without one.
using AlphaPlane = std::vector<unsigned char>;

// Reads a picture file into a new 24-bit bitmap made by PXW_create_DIB_24,
// and its alpha channel into `alpha` when that is given.  Null on failure,
// with the reason in `error`, one line.
Bitmap ReadPicture(const Pixwork& api, const std::string& path, std::string& error, AlphaPlane* alpha = nullptr);

// The same for a picture already in memory: what ReadPicture does once it
// has the file's bytes.
Bitmap DecodePicture(const Pixwork& api, const unsigned char* data, std::size_t size, std::string& error,
                     std::uint64_t maxPixelBytes = kMaxPixelBytes, AlphaPlane* alpha = nullptr);

enum class Format { Unknown, Png, Bmp, Jpeg };

// By the name's extension (any case): .png, .bmp, .jpg or .jpeg.
Format OutputFormat(const std::string& path);

struct WriteOptions {
    const AlphaPlane* alpha = nullptr; // written by PNG and BMP; JPEG has none
    int quality = 90;                  // JPEG, 1..100
};

// Writes a 24-bit bitmap to a temporary file beside `path` and renames it
// into place only when complete, so a failure leaves no output behind.
// A failure's reason is the system's where it has one.
bool WritePicture(HBITMAP bmp, const std::string& path, std::string& error, const WriteOptions& options = {});

} // namespace host
