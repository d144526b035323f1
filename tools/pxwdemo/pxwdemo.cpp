// pxwdemo: loads libpixwork like any host, draws a test picture, applies a
// few effects and writes each result as a PNG file.
//
//   pxwdemo [OUTPUT_FOLDER]     (default: pixwork-demo in the current folder)
#include "image_files.h"
#include "pixwork_host.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kW = 480, kH = 320;

// Packed RGB, top row first: a colour gradient with a disc and a bar.
std::vector<BYTE> TestPicture()
{
    // Rows are packed with no padding: 480 * 3 = 1440 bytes each, 460800 in all. The same index
    // formula, (y * kW + x) * 3, finds a pixel here and in RoundMask.
    std::vector<BYTE> rgb(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            BYTE* p = &rgb[(size_t(y) * kW + x) * 3];
            // Integer division keeps the ramp inside a byte: at x = 479, 479 * 255 / 480 gives
            // 254, so red runs 0 to 254 while blue falls from 255 to 1.
            p[0] = BYTE(x * 255 / kW);
            p[1] = BYTE(y * 255 / kH);
            p[2] = BYTE(255 - x * 255 / kW);
            // The disc is centred on (168, 160) with radius 96, so it ends before x = 264 and
            // never meets the bar, which starts at x = 289.
            const double dx = x - kW * 0.35, dy = y - kH * 0.5;
            if (std::sqrt(dx * dx + dy * dy) < kH * 0.3)
                p[0] = 250, p[1] = 220, p[2] = 40;
            if (x > kW * 0.6 && x < kW * 0.8 && y > kH * 0.15 && y < kH * 0.85)
                p[0] = 30, p[1] = 30, p[2] = 30;
        }
    return rgb;
}

// A soft round mask the size of the picture: bright in the middle.
std::vector<BYTE> RoundMask()
{
    std::vector<BYTE> rgb(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Each axis is scaled by its own half size, so the mask is an ellipse that fades to 0
            // at the middle of each edge.
            const double dx = (x - kW / 2.0) / (kW / 2.0), dy = (y - kH / 2.0) / (kH / 2.0);
            // Corners lie about 1.41 from the centre; without the clamp their negative values
            // would wrap when made a BYTE. Halfway to the right edge, at (360, 160), v is 0.5 and
            // the byte 128.
            const double v = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
            BYTE* p = &rgb[(size_t(y) * kW + x) * 3];
            p[0] = p[1] = p[2] = BYTE(std::lround(v * 255));
        }
    return rgb;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "pixwork-demo";
    host::Pixwork api;
    std::string error;
    if (!host::LoadPixwork(api, error)) {
        std::fprintf(stderr, "pxwdemo: %s\n", error.c_str());
        return 1;
    }
    // The result is ignored, so a folder left by an earlier run is used again. Only the last part
    // of a nested path is created.
    mkdir(folder.c_str(), 0777);

    const std::vector<BYTE> picture = TestPicture(), mask = RoundMask();
    // The effects change the bitmap they are given, so each starts from its own new copy of the
    // picture.
    auto fresh = [&] { return host::Bitmap(api.create_DIB_24(kW, kH, picture.data())); };
    int written = 0;
    // A failed write is reported and the run goes on; only successes are counted, for the exit
    // code.
    auto save = [&](HBITMAP bmp, const char* name, const char* what) {
        const std::string path = folder + "/" + name;
        if (!host::WritePicture(bmp, path, error)) {
            std::fprintf(stderr, "pxwdemo: cannot write %s: %s\n", path.c_str(), error.c_str());
            return;
        }
        std::printf("  %-28s %s\n", path.c_str(), what);
        ++written;
    };

    std::printf("pixwork demo: %dx%d test picture and effects:\n", kW, kH);
    host::Bitmap original = fresh();
    save(original.get(), "original.png", "the test picture");

    host::Bitmap grey = fresh();
    // Must come before the fade and the watermark, which both take this grey bitmap as their
    // second picture.
    api.BitmapToGrayScale(grey.get());
    save(grey.get(), "grey.png", "PXW_BitmapToGrayScale");

    host::Bitmap red = fresh();
    api.BitmapToRed(red.get());
    save(red.get(), "red.png", "PXW_BitmapToRed");

    host::Bitmap faded = fresh();
    api.FadeBitmap(faded.get(), grey.get(), 40);
    save(faded.get(), "fade-40.png", "PXW_FadeBitmap, 40% colour over grey");

    host::Bitmap blurred = fresh();
    api.CreateBitmapBlure(blurred.get(), 0, 4);
    save(blurred.get(), "blur-4.png", "PXW_CreateBitmapBlure, 4 passes");

    host::Bitmap mixed(api.create_DIB_24(kW, kH, nullptr));
    api.FadeBitmap(mixed.get(), original.get(), 0); // start from a copy
    api.BitmapToBlue(mixed.get());
    host::Bitmap maskBmp(api.create_DIB_24(kW, kH, mask.data()));
    api.MixBitmap(mixed.get(), original.get(), maskBmp.get(), 0, 0, 0);
    save(mixed.get(), "mix-mask.png", "PXW_MixBitmap through a round mask over the blue channel");

    // Integer division makes this 160x106.
    host::Bitmap small(api.ResizeImage(original.get(), kW / 3, kH / 3));
    save(small.get(), "resize-third.png", "PXW_ResizeImage to a third");

    host::Bitmap marked = fresh();
    api.AddWaterMark(marked.get(), grey.get(), 0);
    save(marked.get(), "watermark.png", "PXW_AddWaterMark with the grey picture");

    std::printf("%d pictures written to %s/\n", written, folder.c_str());
    // 8 is the number of save calls above: adding or removing a picture means changing it too.
    return written == 8 ? 0 : 1;
}
