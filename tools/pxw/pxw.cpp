// pxw: pixwork's effects on picture files.
//
//   pxw VERB IN OUT [ARGS...]
//
// Reads IN (PNG, BMP, JPEG, TGA or GIF), applies one effect through
// libpixwork, loaded at run time, and writes OUT as PNG or BMP by its
// extension.  A failed run leaves no OUT behind.  Exit status: 0 done,
// 1 the work failed (a file could not be read or written), 2 the command
// line is wrong.
#include "image_files.h"
#include "pixwork_host.h"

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
    {"resize", {"WxH", "scale to W by H pixels (nearest neighbour)", ""}},
    {"watermark", {"MARK", "stamp MARK's blue channel into IN as a checkerboard",
                   "MARK and IN meet at their bottom-left corners; every second pixel of the\n"
                   "part they share takes MARK's grey level.\n"}},
};

void Usage(FILE* out)
{
    std::fprintf(out, "usage: pxw VERB IN OUT [ARGS...]\n"
                      "       pxw VERB --help\n\n"
                      "Applies one pixwork effect to picture IN (PNG, BMP, JPEG, TGA, GIF) and\n"
                      "writes OUT (.png or .bmp).\n\nVerbs:\n");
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

// A failure to report: one line, then the exit status.
struct Failure {
    std::string message;
    int status;
};

[[noreturn]] void Fail(const std::string& message, int status = 2)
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

// RRGGBB (an optional leading '#') as red, green, blue bytes.
void ParseColour(const std::string& text, BYTE& r, BYTE& g, BYTE& b)
{
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail("colour '" + text + "' is not RRGGBB hex");
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    r = BYTE(v >> 16);
    g = BYTE(v >> 8);
    b = BYTE(v);
}

void ParseSize(const std::string& text, int& w, int& h)
{
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        Fail("size '" + text + "' is not WIDTHxHEIGHT");
    w = ParseInt("width", text.substr(0, x), 1, 30000);
    h = ParseInt("height", text.substr(x + 1), 1, 30000);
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

host::Bitmap Read(const host::Pixwork& api, const std::string& path)
{
    std::string error;
    host::Bitmap b = host::ReadPicture(api, path, error);
    if (!b)
        Fail("cannot read '" + path + "': " + error, 1);
    return b;
}

int Run(int argc, char** argv)
{
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    const std::string verbName = argv[1];
    if (verbName == "--help" || verbName == "-h" || verbName == "help") {
        Usage(stdout);
        return 0;
    }
    auto verb = kVerbs.find(verbName);
    if (verb == kVerbs.end())
        Fail("unknown verb '" + verbName + "' (pxw --help lists them)");
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            VerbHelp(verbName, verb->second);
            return 0;
        }

    const Args a = Split(argc, argv, 2, verbName == "mix" ? std::vector<std::string>{"--mask", "--transparent"}
                                                         : std::vector<std::string>{});
    const auto& p = a.positional;
    static const std::map<std::string, size_t> kArgCount = {
        {"grey", 0}, {"red", 0}, {"green", 0}, {"blue", 0}, {"fade", 2}, {"fade-color", 2},
        {"blur", 1}, {"mix", 3}, {"transparent", 4}, {"resize", 1}, {"watermark", 1}};
    if (p.size() != 2 + kArgCount.at(verbName))
        Fail(std::string("usage: pxw ") + verbName + " IN OUT" + (*verb->second.args ? " " : "") +
             verb->second.args);
    const std::string& in = p[0];
    const std::string& out = p[1];
    if (!host::WritableFormat(out))
        Fail("output '" + out + "': unknown format (use .png or .bmp)");

    host::Pixwork api;
    std::string error;
    if (!host::LoadPixwork(api, error))
        Fail(error, 1);

    // Numbers and colours are checked before any file is read.
    int percent = 0, passes = 0, x = 0, y = 0, newW = 0, newH = 0;
    BYTE r = 0, g = 0, b = 0;
    if (verbName == "fade")
        percent = ParseInt("PERCENT", p[3], 0, 100);
    if (verbName == "fade-color") {
        ParseColour(p[2], r, g, b);
        percent = ParseInt("PERCENT", p[3], 0, 100);
    }
    if (verbName == "blur")
        passes = ParseInt("PASSES", p[2], 1, 1000);
    if (verbName == "mix" || verbName == "transparent") {
        x = ParseInt("X", p[3], INT_MIN / 2, INT_MAX / 2);
        y = ParseInt("Y", p[4], INT_MIN / 2, INT_MAX / 2);
    }
    if (verbName == "transparent")
        ParseColour(p[5], r, g, b);
    if (verbName == "mix" && a.options.count("--transparent"))
        ParseColour(a.options.at("--transparent"), r, g, b);
    if (verbName == "resize")
        ParseSize(p[2], newW, newH);

    host::Bitmap img = Read(api, in);
    if (verbName == "grey")
        api.BitmapToGrayScale(img.get());
    else if (verbName == "red")
        api.BitmapToRed(img.get());
    else if (verbName == "green")
        api.BitmapToGreen(img.get());
    else if (verbName == "blue")
        api.BitmapToBlue(img.get());
    else if (verbName == "fade") {
        host::Bitmap other = Read(api, p[2]);
        const BITMAP a1 = Describe(img.get()), a2 = Describe(other.get());
        if (a1.bmWidth != a2.bmWidth || a1.bmHeight != a2.bmHeight)
            Fail("'" + p[2] + "' is " + std::to_string(a2.bmWidth) + "x" +
                     std::to_string(a2.bmHeight) + " but '" + in + "' is " +
                     std::to_string(a1.bmWidth) + "x" + std::to_string(a1.bmHeight),
                 1);
        try {
            api.FadeBitmap(img.get(), other.get(), percent);
        } catch (const char* text) {
            Fail(text ? text : "cannot fade these pictures", 1);
        }
    } else if (verbName == "fade-color") {
        const BITMAP bm = Describe(img.get());
        const COLORREF colour = COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
        api.FadeBufferColor24(static_cast<BYTE*>(bm.bmBits), bm.bmWidth, bm.bmHeight, colour,
                              percent);
    } else if (verbName == "blur") {
        api.CreateBitmapBlure(img.get(), 0, passes);
    } else if (verbName == "mix") {
        host::Bitmap src = Read(api, p[2]);
        host::Bitmap mask;
        if (a.options.count("--mask"))
            mask = Read(api, a.options.at("--mask"));
        // Without --transparent, a colour with a high byte set matches no pixel.
        const COLORREF colour = a.options.count("--transparent")
                                    ? COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16)
                                    : 0xFF000000u;
        api.MixBitmap(img.get(), src.get(), mask.get(), x, y, colour);
    } else if (verbName == "transparent") {
        host::Bitmap src = Read(api, p[2]);
        // The library counts rows from the bottom: turn Y (from the top) round.
        const int yMem = Describe(img.get()).bmHeight - y - Describe(src.get()).bmHeight;
        api.DrawTransparent(img.get(), src.get(), x, yMem,
                            DWORD(b) | (DWORD(g) << 8) | (DWORD(r) << 16));
    } else if (verbName == "resize") {
        host::Bitmap scaled(api.ResizeImage(img.get(), newW, newH));
        if (!scaled)
            Fail("cannot resize to " + p[2] + ": out of memory", 1);
        img = std::move(scaled);
    } else if (verbName == "watermark") {
        host::Bitmap mark = Read(api, p[2]);
        api.AddWaterMark(img.get(), mark.get(), 0);
    }

    if (!host::WritePicture(img.get(), out, error))
        Fail("cannot write '" + out + "': " + error, 1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "pxw: %s\n", f.message.c_str());
        return f.status;
    }
}
