#include "image_files.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

std::string Extension(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

} // namespace

bool WritableFormat(const std::string& path)
{
    const std::string ext = Extension(path);
    return ext == "png" || ext == "bmp";
}

bool WritePicture(HBITMAP bmp, const std::string& path, std::string& error)
{
    BITMAP bm;
    if (!GetObjectA(bmp, sizeof bm, &bm)) {
        error = "no picture to write";
        return false;
    }
    const int w = bm.bmWidth, h = bm.bmHeight;
    std::vector<unsigned char> rgb(size_t(w) * size_t(h) * 3);
    const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
    for (int y = 0; y < h; ++y) {
        // Bottom-up memory: image row y is memory row h - 1 - y.
        const unsigned char* src = bits + size_t(h - 1 - y) * size_t(bm.bmWidthBytes);
        unsigned char* dst = rgb.data() + size_t(y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    const std::string temp = path + ".pxw-partial";
    const bool png = Extension(path) == "png";
    const int ok = png ? stbi_write_png(temp.c_str(), w, h, 3, rgb.data(), w * 3)
                       : stbi_write_bmp(temp.c_str(), w, h, 3, rgb.data());
    if (!ok) {
        std::remove(temp.c_str());
        error = "cannot write it";
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace host
