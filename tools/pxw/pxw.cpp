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
//
// Each verb is one row of kVerbs: its help texts, options, number of
// arguments, and the functions that parse those arguments and run it.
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

// ---- Numbers, colours and sizes on the command line ----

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

int ParsePercent(const std::string& text)
{
    return ParseInt("PERCENT", text, 0, 100);
}

// X or Y of a placed picture's top-left corner.  Half the int range, so
// that a corner plus a picture's side stays an int.
int ParseCoordinate(const std::string& what, const std::string& text)
{
    return ParseInt(what, text, INT_MIN / 2, INT_MAX / 2);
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

// The size a spec (written as `text`) gives a picture of size `from`, each
// side at least 1.
Size TargetSize(const SizeSpec& s, const std::string& text, Size from)
{
    auto scale = [](int side, long long num, long long den) {
        return int(std::max(1LL, std::min((side * num + den / 2) / den, (long long)INT_MAX)));
    };
    Size to;
    if (s.percent) {
        to.w = scale(from.w, s.percent, 100);
        to.h = scale(from.h, s.percent, 100);
    } else {
        to.w = s.w ? s.w : scale(from.w, s.h, from.h);
        to.h = s.h ? s.h : scale(from.h, s.w, from.w);
    }
    if (to.w > kMaxSide || to.h > kMaxSide)
        Fail("resize " + text + " gives " + std::to_string(to.w) + "x" + std::to_string(to.h) + ", over " +
             std::to_string(kMaxSide) + " pixels a side");
    return to;
}

// ---- The command line split into arguments and options ----

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // the last value given wins
};

Arguments Split(int argc, char** argv, int first, const std::vector<std::string>& known)
{
    Arguments a;
    for (int i = first; i < argc; ++i) {
        const std::string s = argv[i];
        if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            if (std::find(known.begin(), known.end(), s) == known.end())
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

std::optional<std::string> Option(const Arguments& a, const std::string& name)
{
    const auto found = a.options.find(name);
    if (found == a.options.end())
        return std::nullopt;
    return found->second;
}

// ---- Pictures ----

// Said once a run, however many pictures lose their alpha channel.
void WarnOnce(const std::string& message)
{
    static bool warned = false;
    if (!warned)
        std::fprintf(stderr, "pxw: warning: %s\n", message.c_str());
    warned = true;
}

BITMAP Describe(HBITMAP b)
{
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    return bm;
}

Size SizeOf(HBITMAP b)
{
    const BITMAP bm = Describe(b);
    return Size{bm.bmWidth, bm.bmHeight};
}

host::Bitmap Read(const host::Pixwork& api, const std::string& path, host::AlphaPlane* alpha = nullptr)
{
    std::string error;
    host::Bitmap b = host::ReadPicture(api, path, error, alpha);
    if (!b)
        Fail("cannot read '" + path + "': " + error, Exit::WorkFailed);
    return b;
}

// IN as a verb works on it: its pixels and alpha channel, with the library
// and the names its messages use.
struct Picture {
    const host::Pixwork& api;
    std::string verb;
    std::string path;
    host::Bitmap bitmap;
    host::AlphaPlane alpha;
};

// A picture placed onto IN by colour only: its alpha channel is not used.
host::Bitmap ReadPlaced(const Picture& onto, const std::string& path)
{
    host::AlphaPlane alpha;
    host::Bitmap b = Read(onto.api, path, &alpha);
    if (!alpha.empty())
        WarnOnce(onto.verb + " uses the colours of '" + path + "' only: its alpha channel is dropped");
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
            out[size_t(y) * size_t(to.w) + size_t(x)] =
                bits[size_t(to.h - 1 - y) * size_t(bm.bmWidthBytes) + size_t(x) * 3];
    return out;
}

// ---- The verbs: each one's parameters, parse and run ----
//
// A parse function gets the positional arguments after IN OUT, as many as
// the verb's row says, and the options.  It checks numbers and colours
// only: no file is read before all of them are good.

struct FadeParams {
    std::string other;
    int percent = 0;
};

FadeParams ParseFade(const Arguments& a)
{
    return FadeParams{a.positional[0], ParsePercent(a.positional[1])};
}

// The library fades only pictures of one size; say which sizes differ.
void RequireSameSize(const Picture& p, const host::Bitmap& other, const std::string& otherPath)
{
    const Size mine = SizeOf(p.bitmap.get()), theirs = SizeOf(other.get());
    if (mine.w != theirs.w || mine.h != theirs.h)
        Fail("'" + otherPath + "' is " + std::to_string(theirs.w) + "x" + std::to_string(theirs.h) + " but '" + p.path +
                 "' is " + std::to_string(mine.w) + "x" + std::to_string(mine.h),
             Exit::WorkFailed);
}

// Alpha fades as the colours do; a picture without it is opaque.
void FadeAlpha(host::AlphaPlane& alpha, const host::AlphaPlane& otherAlpha, size_t pixels, int percent)
{
    if (alpha.empty() && otherAlpha.empty())
        return;
    alpha.resize(pixels, 255);
    for (size_t i = 0; i < pixels; ++i) {
        const int b2 = otherAlpha.empty() ? 255 : otherAlpha[i];
        alpha[i] = BYTE(alpha[i] * percent / 100 + b2 * (100 - percent) / 100);
    }
}

void RunFade(Picture& p, const FadeParams& params)
{
    host::AlphaPlane otherAlpha;
    host::Bitmap other = Read(p.api, params.other, &otherAlpha);
    RequireSameSize(p, other, params.other);
    try {
        p.api.FadeBitmap(p.bitmap.get(), other.get(), params.percent);
    } catch (const char* text) {
        Fail(text ? text : "cannot fade these pictures", Exit::WorkFailed);
    }
    const Size size = SizeOf(p.bitmap.get());
    FadeAlpha(p.alpha, otherAlpha, size_t(size.w) * size_t(size.h), params.percent);
}

struct FadeColorParams {
    Rgb colour;
    int percent = 0;
};

FadeColorParams ParseFadeColor(const Arguments& a)
{
    FadeColorParams params;
    params.colour = ParseColour(a.positional[0]);
    params.percent = ParsePercent(a.positional[1]);
    return params;
}

void RunFadeColor(Picture& p, const FadeColorParams& params)
{
    const BITMAP bm = Describe(p.bitmap.get());
    p.api.FadeBufferColor24(static_cast<BYTE*>(bm.bmBits), bm.bmWidth, bm.bmHeight, ColorRef(params.colour),
                            params.percent);
}

struct BlurParams {
    int passes = 0;
};

BlurParams ParseBlur(const Arguments& a)
{
    return BlurParams{ParseInt("PASSES", a.positional[0], 1, 1000)};
}

void RunBlur(Picture& p, const BlurParams& params)
{
    p.api.CreateBitmapBlure(p.bitmap.get(), 0, params.passes);
}

struct MixParams {
    std::string source;
    std::optional<std::string> mask;
    int x = 0, y = 0;
    std::optional<Rgb> transparent;
};

MixParams ParseMix(const Arguments& a)
{
    MixParams params;
    params.source = a.positional[0];
    params.mask = Option(a, "--mask");
    params.x = ParseCoordinate("X", a.positional[1]);
    params.y = ParseCoordinate("Y", a.positional[2]);
    if (const auto colour = Option(a, "--transparent"))
        params.transparent = ParseColour(*colour);
    return params;
}

// A colour with a high byte set matches no pixel.
constexpr COLORREF kNoColour = 0xFF000000u;

void RunMix(Picture& p, const MixParams& params)
{
    host::Bitmap source = ReadPlaced(p, params.source);
    host::Bitmap mask;
    if (params.mask)
        mask = ReadPlaced(p, *params.mask);
    const COLORREF key = params.transparent ? ColorRef(*params.transparent) : kNoColour;
    p.api.MixBitmap(p.bitmap.get(), source.get(), mask.get(), params.x, params.y, key);
}

struct TransparentParams {
    std::string source;
    int x = 0, y = 0;
    Rgb colour;
};

TransparentParams ParseTransparent(const Arguments& a)
{
    TransparentParams params;
    params.source = a.positional[0];
    params.x = ParseCoordinate("X", a.positional[1]);
    params.y = ParseCoordinate("Y", a.positional[2]);
    params.colour = ParseColour(a.positional[3]);
    return params;
}

void RunTransparent(Picture& p, const TransparentParams& params)
{
    host::Bitmap source = ReadPlaced(p, params.source);
    // The library counts rows from the bottom: turn Y (from the top) round.
    const int yMem = SizeOf(p.bitmap.get()).h - params.y - SizeOf(source.get()).h;
    p.api.DrawTransparent(p.bitmap.get(), source.get(), params.x, yMem, PixelValue(params.colour));
}

struct ResizeParams {
    std::string text; // as given, for messages
    SizeSpec size;
};

ResizeParams ParseResize(const Arguments& a)
{
    return ResizeParams{a.positional[0], ParseSize(a.positional[0])};
}

void RunResize(Picture& p, const ResizeParams& params)
{
    const Size from = SizeOf(p.bitmap.get());
    const Size to = TargetSize(params.size, params.text, from);
    host::Bitmap scaled(p.api.ResizeImage(p.bitmap.get(), to.w, to.h));
    if (!scaled)
        Fail("cannot resize to " + params.text + ": out of memory", Exit::WorkFailed);
    p.bitmap = std::move(scaled);
    if (!p.alpha.empty())
        p.alpha = ResizeAlpha(p.api, p.alpha, from, to);
}

struct WatermarkParams {
    std::string mark;
};

WatermarkParams ParseWatermark(const Arguments& a)
{
    return WatermarkParams{a.positional[0]};
}

void RunWatermark(Picture& p, const WatermarkParams& params)
{
    host::Bitmap mark = ReadPlaced(p, params.mark);
    p.api.AddWaterMark(p.bitmap.get(), mark.get(), 0);
}

// ---- The table of verbs ----

// A verb's run with its arguments already checked.
using Effect = std::function<void(Picture&)>;

struct Verb {
    const char* name;
    const char* args;                                // after IN OUT, as the usage lines show them
    size_t arity;                                    // positional arguments after IN OUT
    std::vector<std::string> options;                // its own; --quality is everyone's
    std::function<Effect(const Arguments&)> prepare; // parses, and binds the run to the result
    const char* summary;
    const char* help; // more lines for pxw VERB --help, or ""
};

// Joins a verb's parse and run through their parameter type.
template <class Params>
std::function<Effect(const Arguments&)> Bind(Params (*parse)(const Arguments&), void (*run)(Picture&, const Params&))
{
    return
        [parse, run](const Arguments& a) -> Effect { return [run, params = parse(a)](Picture& p) { run(p, params); }; };
}

// A verb without arguments that runs one of the library's filters on IN.
template <class Export>
std::function<Effect(const Arguments&)> Filter(Export host::Pixwork::*filter)
{
    return [filter](const Arguments&) -> Effect { return [filter](Picture& p) { (p.api.*filter)(p.bitmap.get()); }; };
}

// Every verb, one row each, in no particular order: pxw --help lists them
// by name.
const std::vector<Verb> kVerbs = {
    {"grey",
     "",
     0,
     {},
     Filter(&host::Pixwork::BitmapToGrayScale),
     "turn the picture grey (30% red, 59% green, 11% blue)",
     ""},
    {"red", "", 0, {}, Filter(&host::Pixwork::BitmapToRed), "keep only the red channel", ""},
    {"green", "", 0, {}, Filter(&host::Pixwork::BitmapToGreen), "keep only the green channel", ""},
    {"blue", "", 0, {}, Filter(&host::Pixwork::BitmapToBlue), "keep only the blue channel", ""},
    {"fade",
     "IMG2 PERCENT",
     2,
     {},
     Bind(ParseFade, RunFade),
     "cross-fade with IMG2, keeping PERCENT of IN",
     "IMG2 must have the same width and height as IN.  PERCENT is 0..100:\n"
     "100 gives IN unchanged, 0 gives IMG2.\n"},
    {"fade-color",
     "RRGGBB PERCENT",
     2,
     {},
     Bind(ParseFadeColor, RunFadeColor),
     "fade towards a colour, keeping PERCENT of IN",
     "RRGGBB is a hex colour such as ff8800.  PERCENT is 0..100: 100 keeps\n"
     "the picture, 0 paints it in the colour.\n"},
    {"blur",
     "PASSES",
     1,
     {},
     Bind(ParseBlur, RunBlur),
     "soften the edges, PASSES times (1..1000)",
     "Pixels that differ from a direct neighbour spread half of themselves into\n"
     "their eight neighbours; flat areas stay as they are.\n"},
    {"mix",
     "SRC [--mask MASK] X Y [--transparent RRGGBB]",
     3,
     {"--mask", "--transparent"},
     Bind(ParseMix, RunMix),
     "put SRC onto IN with its top-left corner at X,Y",
     "Without a mask every SRC pixel is copied, except pixels of the\n"
     "--transparent colour.  With --mask, MASK's blue channel weights each SRC\n"
     "pixel (0 keeps IN, 255 shows SRC at 99%).  Parts of SRC outside IN are cut.\n"},
    {"transparent",
     "SRC X Y RRGGBB",
     4,
     {},
     Bind(ParseTransparent, RunTransparent),
     "copy SRC onto IN at X,Y, leaving out one colour",
     "X,Y is SRC's top-left corner in IN; pixels of colour RRGGBB are left out.\n"},
    {"resize",
     "SIZE",
     1,
     {},
     Bind(ParseResize, RunResize),
     "scale to SIZE: WxH, Wx, xH or N% (nearest neighbour)",
     "Wx and xH keep the aspect ratio; N% scales both sides (1..10000).\n"
     "Sides are 1..30000 pixels.\n"},
    {"watermark",
     "MARK",
     1,
     {},
     Bind(ParseWatermark, RunWatermark),
     "stamp MARK's blue channel into IN as a checkerboard",
     "MARK and IN meet at their bottom-left corners; every second pixel of the\n"
     "part they share takes MARK's grey level.\n"},
};

const Verb* FindVerb(const std::string& name)
{
    for (const Verb& v : kVerbs)
        if (name == v.name)
            return &v;
    return nullptr;
}

// ---- Help ----

// `head`, then the verb's arguments after a space when it has any.
std::string WithArguments(const std::string& head, const Verb& v)
{
    return *v.args ? head + " " + v.args : head;
}

std::string UsageLine(const Verb& v)
{
    return WithArguments(std::string("usage: pxw ") + v.name + " IN OUT", v);
}

std::vector<const Verb*> VerbsByName()
{
    std::vector<const Verb*> byName;
    for (const Verb& v : kVerbs)
        byName.push_back(&v);
    std::sort(byName.begin(), byName.end(),
              [](const Verb* a, const Verb* b) { return std::strcmp(a->name, b->name) < 0; });
    return byName;
}

void Usage(FILE* out)
{
    std::fprintf(out, "usage: pxw VERB IN OUT [ARGS...]\n"
                      "       pxw VERB --help\n\n"
                      "Applies one pixwork effect to picture IN (PNG, BMP, JPEG, TGA, GIF) and\n"
                      "writes OUT (.png, .bmp, .jpg or .jpeg; --quality N, 1..100, for JPEG,\n"
                      "90 by default).  Alpha is kept where the effect leaves pixels in place.\n\n"
                      "Verbs:\n");
    for (const Verb* v : VerbsByName())
        std::fprintf(out, "  %-46s %s\n", WithArguments(v->name, *v).c_str(), v->summary);
    std::fprintf(out, "\nExample: pxw grey in.png out.png\n");
}

void VerbHelp(const Verb& v)
{
    std::printf("%s\n\n%s.\n", UsageLine(v).c_str(), v.summary);
    if (*v.help)
        std::printf("\n%s", v.help);
}

// ---- A run ----

bool IsHelp(const char* arg)
{
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Help asked for anywhere after the verb wins over everything else there.
bool AsksForHelp(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i)
        if (IsHelp(argv[i]))
            return true;
    return false;
}

// The command line of one verb: IN, OUT, and what follows them.
struct CommandLine {
    std::string in, out;
    Arguments verbArgs;
};

CommandLine ReadCommandLine(const Verb& verb, int argc, char** argv)
{
    std::vector<std::string> known = verb.options;
    known.push_back("--quality");
    Arguments a = Split(argc, argv, 2, known);
    if (a.positional.size() != 2 + verb.arity)
        Fail(UsageLine(verb));
    CommandLine line{a.positional[0], a.positional[1], {}};
    line.verbArgs.positional.assign(a.positional.begin() + 2, a.positional.end());
    line.verbArgs.options = std::move(a.options);
    return line;
}

host::Format CheckedOutputFormat(const std::string& out)
{
    const host::Format format = host::OutputFormat(out);
    if (format == host::Format::Unknown)
        Fail("output '" + out + "': unknown format (use .png, .bmp, .jpg or .jpeg)");
    return format;
}

host::WriteOptions OutputOptions(const Arguments& a)
{
    host::WriteOptions writing;
    if (const auto quality = Option(a, "--quality"))
        writing.quality = ParseInt("--quality", *quality, 1, 100);
    return writing;
}

host::Pixwork LoadedPixwork()
{
    host::Pixwork api;
    std::string error;
    if (!host::LoadPixwork(api, error))
        Fail(error, Exit::WorkFailed);
    return api;
}

void Write(const Picture& p, const std::string& out, host::Format format, host::WriteOptions writing)
{
    if (!p.alpha.empty() && format == host::Format::Jpeg)
        WarnOnce("JPEG has no alpha channel: the transparency of '" + p.path + "' is dropped");
    writing.alpha = &p.alpha;
    std::string error;
    if (!host::WritePicture(p.bitmap.get(), out, error, writing))
        Fail("cannot write '" + out + "': " + error, Exit::WorkFailed);
}

// Everything on the command line is checked before IN is read.
void Apply(const Verb& verb, const CommandLine& line)
{
    const host::Format format = CheckedOutputFormat(line.out);
    const host::WriteOptions writing = OutputOptions(line.verbArgs);
    const host::Pixwork api = LoadedPixwork();
    const Effect effect = verb.prepare(line.verbArgs);
    Picture picture{api, verb.name, line.in, {}, {}};
    picture.bitmap = Read(api, line.in, &picture.alpha);
    effect(picture);
    Write(picture, line.out, format, writing);
}

Exit Run(int argc, char** argv)
{
    if (argc < 2) {
        Usage(stderr);
        return Exit::BadCommandLine;
    }
    const std::string verbName = argv[1];
    if (IsHelp(argv[1]) || verbName == "help") {
        Usage(stdout);
        return Exit::Done;
    }
    const Verb* verb = FindVerb(verbName);
    if (!verb)
        Fail("unknown verb '" + verbName + "' (pxw --help lists them)");
    if (AsksForHelp(argc, argv)) {
        VerbHelp(*verb);
        return Exit::Done;
    }
    Apply(*verb, ReadCommandLine(*verb, argc, argv));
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
