/*
 * Writes 24-bit bitmaps as PNG, BMP or JPEG files. WritePicture repacks the bitmap's padded
 * bottom-up BGR rows into tight top-down RGB or RGBA, then hands them to libpng for PNG and to stb
 * otherwise, both writing to a temporary file. That file takes the real name only after encoding,
 * flushing and closing have succeeded. Failures arrive through libpng's longjmp, the sink's stored
 * errno or the C library's results, and end as a text for the caller.
 */
#include "image_files.h"

#include <png.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

// A dot ahead of the last separator belongs to a folder, so "out.d/picture" has no extension,
// while "a.PNG" gives "png".
std::string Extension(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, so the characters pass as unsigned
    // char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Removes the temporary file unless it was renamed into place.
struct PartialFile {
    std::string path;
    bool kept = false;
    ~PartialFile()
    {
        if (!kept)
            std::remove(path.c_str());
    }
};

// libpng reports errors by longjmp: the writer's handles live outside the
// function that calls setjmp, and nothing with a destructor lives inside it.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[200] = "";
    PngWriter()
    {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
    static void OnError(png_structp png, png_const_charp text)
    {
        // libpng requires that an error handler not return. The text is copied first because the
        // jump abandons the frames it came from; it lands in WritePngRows, so the setjmp there
        // must have run.
        auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
        std::snprintf(self->message, sizeof self->message, "%s", text);
        png_longjmp(png, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}
};

// libpng's defaults, as Pillow's: adaptive filters, zlib level 6; no
// colour-space chunks.
bool WritePngRows(PngWriter& w, FILE* file, int width, int height, bool alpha, png_bytepp rows)
{
    // Covers both failed creations, since the info struct is made only when the write struct
    // exists.
    if (!w.info)
        return false;
    if (setjmp(png_jmpbuf(w.png)))
        return false;
    png_init_io(w.png, file);
    png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    png_write_image(w.png, rows);
    png_write_end(w.png, nullptr);
    return true;
}

// stb writes through this so that a failed write keeps its errno.
struct Sink {
    FILE* file;
    int error = 0;
};

void WriteSink(void* context, void* data, int size)
{
    Sink& sink = *static_cast<Sink*>(context);
    // stb's callback cannot report failure, so the first error is kept and later blocks are
    // dropped. A short write may leave errno at 0, which would read as success, so EIO stands in.
    if (!sink.error && std::fwrite(data, 1, size_t(size), sink.file) != size_t(size))
        sink.error = errno ? errno : EIO;
}

} // namespace

Format OutputFormat(const std::string& path)
{
    const std::string ext = Extension(path);
    if (ext == "png")
        return Format::Png;
    if (ext == "bmp")
        return Format::Bmp;
    if (ext == "jpg" || ext == "jpeg")
        return Format::Jpeg;
    return Format::Unknown;
}

bool WritePicture(HBITMAP bmp, const std::string& path, std::string& error, const WriteOptions& options)
{
    BITMAP bm;
    if (!GetObjectA(bmp, sizeof bm, &bm)) {
        error = "no picture to write";
        return false;
    }
    const Format format = OutputFormat(path);
    const int w = bm.bmWidth, h = bm.bmHeight;
    const size_t pixels = size_t(w) * size_t(h);
    // Alpha is used only when it has one byte for every pixel; a plane of another size is ignored.
    // A 5 by 4 picture needs exactly 20.
    const bool alpha = format != Format::Jpeg && options.alpha && options.alpha->size() == pixels;
    const int comp = alpha ? 4 : 3;
    // Packed rows carry no padding: 5 by 4 in RGB takes 60 bytes here, against 64 in the bitmap
    // with its 16-byte rows.
    std::vector<unsigned char> packed(pixels * size_t(comp));
    const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
    for (int y = 0; y < h; ++y) {
        // Bottom-up memory: image row y is memory row h - 1 - y.
        const unsigned char* src = bits + size_t(h - 1 - y) * size_t(bm.bmWidthBytes);
        unsigned char* dst = packed.data() + size_t(y) * size_t(w) * size_t(comp);
        const unsigned char* a = alpha ? options.alpha->data() + size_t(y) * size_t(w) : nullptr;
        for (int x = 0; x < w; ++x, src += 3, dst += comp) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (a)
                dst[3] = a[x];
        }
    }

    // Declared before the open file so that it is destroyed after it: on a failure the file is
    // closed before it is removed.
    PartialFile temp{path + ".pxw-partial"};
    File f(std::fopen(temp.path.c_str(), "wb"));
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    // Cleared so that a value left by an earlier call is not reported as the cause of an encoding
    // failure.
    errno = 0;
    if (format == Format::Png) {
        std::vector<png_bytep> rows(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            rows[size_t(y)] = packed.data() + size_t(y) * size_t(w) * size_t(comp);
        PngWriter png;
        if (!WritePngRows(png, f.get(), w, h, alpha, rows.data())) {
            error = errno ? std::strerror(errno) : *png.message ? png.message : "out of memory";
            return false;
        }
    } else {
        Sink sink{f.get()};
        const int ok = format == Format::Jpeg
                           ? stbi_write_jpg_to_func(WriteSink, &sink, w, h, comp, packed.data(), options.quality)
                           : stbi_write_bmp_to_func(WriteSink, &sink, w, h, comp, packed.data());
        if (!ok || sink.error) {
            error = sink.error ? std::strerror(sink.error) : "the encoder refused the picture";
            return false;
        }
    }
    // Full-disk errors may show only when the buffer is flushed.
    if (std::fflush(f.get()) != 0 || std::ferror(f.get())) {
        error = std::strerror(errno ? errno : EIO);
        return false;
    }
    // release keeps the deleter from closing the file a second time, and closing here lets the
    // result be checked.
    if (std::fclose(f.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (std::rename(temp.path.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    temp.kept = true;
    return true;
}

} // namespace host
