// libFuzzer target: any bytes read as a picture and made into a bitmap, as
// pxw reads its input.  Nothing may crash, leak or read astray; a failure
// must say why in one line, and a success must give a bitmap of pixels.
#include "image_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A lower ceiling than pxw's keeps every run small and quick; the check
// against it is the same code.
constexpr std::uint64_t kFuzzPixelBytes = std::uint64_t(16) << 20;

const host::Pixwork& Api()
{
    static const host::Pixwork api = [] {
        host::Pixwork a{};
        std::string error;
        if (!host::LoadPixwork(a, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return a;
    }();
    return api;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const host::Bitmap bmp = host::DecodePicture(Api(), data, size, error, kFuzzPixelBytes);
    if (!bmp) {
        if (error.empty() || error.find('\n') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    BITMAP bm{};
    if (!GetObjectA(bmp.get(), sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 || !bm.bmBits)
        __builtin_trap();
    return 0;
}
