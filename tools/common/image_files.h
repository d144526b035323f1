// Picture files to and from 24-bit bitmaps: PNG, BMP, JPEG and TGA in,
// PNG or BMP out (by the file name's extension).
#pragma once

#include "pixwork_host.h"

#include <memory>
#include <string>

namespace host {

struct BitmapDeleter {
    void operator()(HBITMAP__* b) const { DeleteObject(b); }
};
using Bitmap = std::unique_ptr<HBITMAP__, BitmapDeleter>;

// Reads a picture into a new 24-bit bitmap made by PXW_create_DIB_24.
// Null on failure, with the reason in `error`.
Bitmap ReadPicture(const Pixwork& api, const std::string& path, std::string& error);

// True when the name ends in .png or .bmp (any case).
bool WritableFormat(const std::string& path);

// Writes a 24-bit bitmap to a temporary file beside `path` and renames it
// into place only when complete, so a failure leaves no output behind.
bool WritePicture(HBITMAP bmp, const std::string& path, std::string& error);

} // namespace host
