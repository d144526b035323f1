// pxw: pixwork's effects on picture files.
//
//   pxw VERB IN OUT [ARGS...] [--quality N]
//
// Reads IN (PNG, BMP, JPEG, TGA or GIF), applies one effect through
// libpixwork, loaded at run time, and writes OUT as PNG, BMP or JPEG by its
// extension.  IN's alpha channel is carried beside the 24-bit bitmap the
// library works on.  A failed run leaves no OUT behind.  Exit status: 0 done,
// 1 the work failed (a file could not be read or written), 2 the command
// line is wrong.
#include "image_files.h"
#include "pixwork_host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Verb {
    const char* args; // after IN OUT
    const char* summary;
    const char* help;
};

const std::map<std::string, Verb> kVerbs = {
    {"grey", {"", "turn the picture grey (30% red, 59% green, 11% blue)", ""}},
    {"red", {"", "keep only the red channel", ""}},
    {"green", {"", "keep only the green channel", ""}},
    {"blue", {"", "keep only the blue channel", ""}},
    {"fade", {"IMG2 PERCENT", "cross-fade with IMG2, keeping PERCENT of IN",
              "IMG2 must have the same width and height as IN.  PERCENT is 0..100:\n"
              "100 gives IN unchanged, 0 gives IMG2.\n"}},
    {"fade-color", {"RRGGBB PERCENT", "fade towards a colour, keeping PERCENT of IN",
                    "RRGGBB is a hex colour such as ff8800.  PERCENT is 0..100: 100 keeps\n"
                    "the picture, 0 paints it in the colour.\n"}},
    {"blur", {"PASSES", "soften the edges, PASSES times (1..1000)",
              "Pixels that differ from a direct neighbour spread half of themselves into\n"
              "their eight neighbours; flat areas stay as they are.\n"}},
    {"mix", {"SRC [--mask MASK] X Y [--transparent RRGGBB]",
             "put SRC onto IN with its top-left corner at X,Y",
             "Without a mask every SRC pixel is copied, except pixels of the\n"
             "--transparent colour.  With --mask, MASK's blue channel weights each SRC\n"
             "pixel (0 keeps IN, 255 shows SRC at 99%).  Parts of SRC outside IN are cut.\n"}},
    {"transparent", {"SRC X Y RRGGBB", "copy SRC onto IN at X,Y, leaving out one colour",
                     "X,Y is SRC's top-left corner in IN; pixels of colour RRGGBB are left out.\n"}},
    {"resize", {"SIZE", "scale to SIZE: WxH, Wx, xH or N% (nearest neighbour)",
                "Wx and xH keep the aspect ratio; N% scales both sides (1..10000).\n"
                "Sides are 1..30000 pixels.\n"}},
    {"watermark", {"MARK", "stamp MARK's blue channel into IN as a checkerboard",
                   "MARK and IN meet at their bottom-left corners; every second pixel of the\n"
                   "part they share takes MARK's grey level.\n"}},
};

void Usage(FILE* out)
{
    std::fprintf(out, "usage: pxw VERB IN OUT [ARGS...]\n"
                      "       pxw VERB --help\n\n"
                      "Applies one pixwork effect to picture IN (PNG, BMP, JPEG, TGA, GIF) and\n"
                      "writes OUT (.png, .bmp, .jpg or .jpeg; --quality N, 1..100, for JPEG,\n"
                      "90 by default).  Alpha is kept where the effect leaves pixels in place.\n\n"
                      "Verbs:\n");
    for (const auto& [name, v] : kVerbs) {
        const std::string call = name + (*v.args ? std::string(" ") + v.args : "");
        std::fprintf(out, "  %-46s %s\n", call.c_str(), v.summary);
    }
    std::fprintf(out, "\nExample: pxw grey in.png out.png\n");
}

void VerbHelp(const std::string& name, const Verb& v)
{
    std::printf("usage: pxw %s IN OUT%s%s\n\n%s.\n", name.c_str(), *v.args ? " " : "", v.args,
                v.summary);
    if (*v.help)
        std::printf("\n%s", v.help);
}

// How a run ends, as the exit status says it.
enum class Exit { Done = 0, WorkFailed = 1, BadCommandLine = 2 };

// A failure to report: one line, then the exit status.
struct Failure {
    std::string message;
    Exit status;
};

[[noreturn]] void Fail(const std::string& message, Exit status = Exit::BadCommandLine)
{
    throw Failure{message, status};
}

int ParseInt(const std::string& what, const std::string& text, long lo, long hi)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno == ERANGE)
        Fail(what + " '" + text + "' is not a whole number");
    if (v < lo || v > hi)
        Fail(what + " must be " + std::to_string(lo) + ".." + std::to_string(hi) + ", got " + text);
    return int(v);
}

struct Rgb {
    BYTE r = 0, g = 0, b = 0;
};

// As GDI's COLORREF: red in the low byte.
COLORREF ColorRef(Rgb c)
{
    return COLORREF(c.r) | (COLORREF(c.g) << 8) | (COLORREF(c.b) << 16);
}

// As a 24-bit pixel reads from memory: blue in the low byte.
DWORD PixelValue(Rgb c)
{
    return DWORD(c.b) | (DWORD(c.g) << 8) | (DWORD(c.r) << 16);
}

// RRGGBB (an optional leading '#').
Rgb ParseColour(const std::string& text)
{
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail("colour '" + text + "' is not RRGGBB hex");
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    return Rgb{BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}

constexpr int kMaxSide = 30000;

// A resize target: both sides, one side (0 for the other, which keeps the
// aspect ratio), or a percentage of both.
struct SizeSpec {
    int w = 0, h = 0, percent = 0;
};

SizeSpec ParseSize(const std::string& text)
{
    SizeSpec s;
    if (!text.empty() && text.back() == '%') {
        s.percent = ParseInt("percentage", text.substr(0, text.size() - 1), 1, 10000);
        return s;
    }
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        Fail("size '" + text + "' is not WxH, Wx, xH or N%");
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    if (w.empty() && h.empty())
        Fail("size '" + text + "' gives neither a width nor a height (WxH, Wx, xH or N%)");
    if (!w.empty())
        s.w = ParseInt("width", w, 1, kMaxSide);
    if (!h.empty())
        s.h = ParseInt("height", h, 1, kMaxSide);
    return s;
}

struct Size {
    int w = 0, h = 0;
};

// The size a spec gives a picture of w by h, each side at least 1.
Size TargetSize(const SizeSpec& s, const std::string& text, int w, int h)
{
    auto scale = [](int side, long long num, long long den) {
        return int(std::max(1LL, std::min((side * num + den / 2) / den, (long long)INT_MAX)));
    };
    Size to;
    if (s.percent) {
        to.w = scale(w, s.percent, 100);
        to.h = scale(h, s.percent, 100);
    } else {
        to.w = s.w ? s.w : scale(w, s.h, h);
        to.h = s.h ? s.h : scale(h, s.w, w);
    }
    if (to.w > kMaxSide || to.h > kMaxSide)
        Fail("resize " + text + " gives " + std::to_string(to.w) + "x" + std::to_string(to.h) +
             ", over " + std::to_string(kMaxSide) + " pixels a side");
    return to;
}

// Said once a run, however many pictures lose their alpha channel.
void WarnOnce(const std::string& message)
{
    static bool warned = false;
    if (!warned)
        std::fprintf(stderr, "pxw: warning: %s\n", message.c_str());
    warned = true;
}

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

Args Split(int argc, char** argv, int first, const std::vector<std::string>& known)
{
    Args a;
    for (int i = first; i < argc; ++i) {
        const std::string s = argv[i];
        if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            bool ok = false;
            for (const auto& k : known)
                ok = ok || s == k;
            if (!ok)
                Fail("unknown option " + s);
            if (i + 1 >= argc)
                Fail(s + " needs a value");
            a.options[s] = argv[++i];
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

BITMAP Describe(HBITMAP b)
{
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    return bm;
}

host::Bitmap Read(const host::Pixwork& api, const std::string& path, host::AlphaPlane* alpha = nullptr)
{
    std::string error;
    host::Bitmap b = host::ReadPicture(api, path, error, alpha);
    if (!b)
        Fail("cannot read '" + path + "': " + error, Exit::WorkFailed);
    return b;
}

// A picture placed onto IN by colour only: its alpha channel is not used.
host::Bitmap ReadPlaced(const host::Pixwork& api, const std::string& path, const std::string& verb)
{
    host::AlphaPlane alpha;
    host::Bitmap b = Read(api, path, &alpha);
    if (!alpha.empty())
        WarnOnce(verb + " uses the colours of '" + path + "' only: its alpha channel is dropped");
    return b;
}

// The alpha channel resized by the library, as the picture is: a grey
// bitmap of it goes through the same resize.
host::AlphaPlane ResizeAlpha(const host::Pixwork& api, const host::AlphaPlane& alpha, Size from, Size to)
{
    std::vector<BYTE> rgb(alpha.size() * 3);
    for (size_t i = 0; i < alpha.size(); ++i)
        rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = alpha[i];
    host::Bitmap grey(api.create_DIB_24(from.w, from.h, rgb.data()));
    host::Bitmap scaled(grey ? api.ResizeImage(grey.get(), to.w, to.h) : nullptr);
    if (!scaled)
        Fail("cannot resize the alpha channel: out of memory", Exit::WorkFailed);
    const BITMAP bm = Describe(scaled.get());
    host::AlphaPlane out(size_t(to.w) * size_t(to.h));
    const auto* bits = static_cast<const BYTE*>(bm.bmBits);
    for (int y = 0; y < to.h; ++y)
        for (int x = 0; x < to.w; ++x)
            out[size_t(y) * size_t(to.w) + size_t(x)] = bits[size_t(to.h - 1 - y) * size_t(bm.bmWidthBytes) + size_t(x) * 3];
    return out;
}

Exit Run(int argc, char** argv)
{
    if (argc < 2) {
        Usage(stderr);
        return Exit::BadCommandLine;
    }
    const std::string verbName = argv[1];
    if (verbName == "--help" || verbName == "-h" || verbName == "help") {
        Usage(stdout);
        return Exit::Done;
    }
    auto verb = kVerbs.find(verbName);
    if (verb == kVerbs.end())
        Fail("unknown verb '" + verbName + "' (pxw --help lists them)");
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            VerbHelp(verbName, verb->second);
            return Exit::Done;
        }

    const Args a = Split(argc, argv, 2, verbName == "mix" ? std::vector<std::string>{"--mask", "--transparent", "--quality"}
                                                         : std::vector<std::string>{"--quality"});
    const auto& p = a.positional;
    static const std::map<std::string, size_t> kArgCount = {
        {"grey", 0}, {"red", 0}, {"green", 0}, {"blue", 0}, {"fade", 2}, {"fade-color", 2},
        {"blur", 1}, {"mix", 3}, {"transparent", 4}, {"resize", 1}, {"watermark", 1}};
    if (p.size() != 2 + kArgCount.at(verbName))
        Fail(std::string("usage: pxw ") + verbName + " IN OUT" + (*verb->second.args ? " " : "") +
             verb->second.args);
    const std::string& in = p[0];
    const std::string& out = p[1];
    const host::Format format = host::OutputFormat(out);
    if (format == host::Format::Unknown)
        Fail("output '" + out + "': unknown format (use .png, .bmp, .jpg or .jpeg)");
    host::WriteOptions writing;
    if (a.options.count("--quality"))
        writing.quality = ParseInt("--quality", a.options.at("--quality"), 1, 100);

    host::Pixwork api;
    std::string error;
    if (!host::LoadPixwork(api, error))
        Fail(error, Exit::WorkFailed);

    // Numbers and colours are checked before any file is read.
    int percent = 0, passes = 0, x = 0, y = 0;
    SizeSpec size;
    Rgb colour;
    if (verbName == "fade")
        percent = ParseInt("PERCENT", p[3], 0, 100);
    if (verbName == "fade-color") {
        colour = ParseColour(p[2]);
        percent = ParseInt("PERCENT", p[3], 0, 100);
    }
    if (verbName == "blur")
        passes = ParseInt("PASSES", p[2], 1, 1000);
    if (verbName == "mix" || verbName == "transparent") {
        x = ParseInt("X", p[3], INT_MIN / 2, INT_MAX / 2);
        y = ParseInt("Y", p[4], INT_MIN / 2, INT_MAX / 2);
    }
    if (verbName == "transparent")
        colour = ParseColour(p[5]);
    if (verbName == "mix" && a.options.count("--transparent"))
        colour = ParseColour(a.options.at("--transparent"));
    if (verbName == "resize")
        size = ParseSize(p[2]);

    host::AlphaPlane alpha;
    host::Bitmap img = Read(api, in, &alpha);
    if (verbName == "grey")
        api.BitmapToGrayScale(img.get());
    else if (verbName == "red")
        api.BitmapToRed(img.get());
    else if (verbName == "green")
        api.BitmapToGreen(img.get());
    else if (verbName == "blue")
        api.BitmapToBlue(img.get());
    else if (verbName == "fade") {
        host::AlphaPlane otherAlpha;
        host::Bitmap other = Read(api, p[2], &otherAlpha);
        const BITMAP a1 = Describe(img.get()), a2 = Describe(other.get());
        if (a1.bmWidth != a2.bmWidth || a1.bmHeight != a2.bmHeight)
            Fail("'" + p[2] + "' is " + std::to_string(a2.bmWidth) + "x" +
                     std::to_string(a2.bmHeight) + " but '" + in + "' is " +
                     std::to_string(a1.bmWidth) + "x" + std::to_string(a1.bmHeight),
                 Exit::WorkFailed);
        try {
            api.FadeBitmap(img.get(), other.get(), percent);
        } catch (const char* text) {
            Fail(text ? text : "cannot fade these pictures", Exit::WorkFailed);
        }
        // Alpha fades as the colours do; a picture without it is opaque.
        if (!alpha.empty() || !otherAlpha.empty()) {
            const size_t n = size_t(a1.bmWidth) * size_t(a1.bmHeight);
            alpha.resize(n, 255);
            for (size_t i = 0; i < n; ++i) {
                const int b2 = otherAlpha.empty() ? 255 : otherAlpha[i];
                alpha[i] = BYTE(alpha[i] * percent / 100 + b2 * (100 - percent) / 100);
            }
        }
    } else if (verbName == "fade-color") {
        const BITMAP bm = Describe(img.get());
        api.FadeBufferColor24(static_cast<BYTE*>(bm.bmBits), bm.bmWidth, bm.bmHeight,
                              ColorRef(colour), percent);
    } else if (verbName == "blur") {
        api.CreateBitmapBlure(img.get(), 0, passes);
    } else if (verbName == "mix") {
        host::Bitmap src = ReadPlaced(api, p[2], verbName);
        host::Bitmap mask;
        if (a.options.count("--mask"))
            mask = ReadPlaced(api, a.options.at("--mask"), verbName);
        // Without --transparent, a colour with a high byte set matches no pixel.
        const COLORREF key = a.options.count("--transparent") ? ColorRef(colour) : 0xFF000000u;
        api.MixBitmap(img.get(), src.get(), mask.get(), x, y, key);
    } else if (verbName == "transparent") {
        host::Bitmap src = ReadPlaced(api, p[2], verbName);
        // The library counts rows from the bottom: turn Y (from the top) round.
        const int yMem = Describe(img.get()).bmHeight - y - Describe(src.get()).bmHeight;
        api.DrawTransparent(img.get(), src.get(), x, yMem, PixelValue(colour));
    } else if (verbName == "resize") {
        const BITMAP bm = Describe(img.get());
        const Size from{bm.bmWidth, bm.bmHeight};
        const Size to = TargetSize(size, p[2], from.w, from.h);
        host::Bitmap scaled(api.ResizeImage(img.get(), to.w, to.h));
        if (!scaled)
            Fail("cannot resize to " + p[2] + ": out of memory", Exit::WorkFailed);
        img = std::move(scaled);
        if (!alpha.empty())
            alpha = ResizeAlpha(api, alpha, from, to);
    } else if (verbName == "watermark") {
        host::Bitmap mark = ReadPlaced(api, p[2], verbName);
        api.AddWaterMark(img.get(), mark.get(), 0);
    }

    if (!alpha.empty() && format == host::Format::Jpeg)
        WarnOnce("JPEG has no alpha channel: the transparency of '" + in + "' is dropped");
    writing.alpha = &alpha;
    if (!host::WritePicture(img.get(), out, error, writing))
        Fail("cannot write '" + out + "': " + error, Exit::WorkFailed);
    return Exit::Done;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return int(Run(argc, argv));
    } catch (const Failure& f) {
        std::fprintf(stderr, "pxw: %s\n", f.message.c_str());
        return int(f.status);
    }
}
