// Reading pictures defensively: a damaged, cut-short or oversized file
// gives a one-line reason, never a crash or a half-decoded picture.
#include "image_files.h"
#include "stb_guard.h"

#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

namespace {

// stb's reader takes an int length, so no bigger file can be handed over.
constexpr std::size_t kMaxFileBytes = INT_MAX;
const char* const kTooBig = "file is larger than 2 GiB";

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct PixelsFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};
using Pixels = std::unique_ptr<stbi_uc, PixelsFree>;

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error)
{
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    unsigned char chunk[1 << 16];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get())) {
        if (n > kMaxFileBytes - bytes.size()) {
            error = kTooBig;
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(f.get())) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// stb reads zeros past the end of its input and calls a cut-short picture
// a success.  Feeding it through callbacks shows when it asks for bytes
// that are not there.
struct Input {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
    int refill = 0; // stb's buffer size: its first read fills that buffer
    bool ranOut = false;
};

int ReadInput(void* user, char* out, int n)
{
    Input& in = *static_cast<Input*>(user);
    if (in.refill == 0)
        in.refill = n;
    const std::size_t want = std::size_t(std::max(n, 0));
    const std::size_t got = std::min(want, in.size - in.pos);
    // A buffer refill may come back short at the end; a read that finds
    // nothing, or any other read left short, is data the file lacks.
    if (got < want && (got == 0 || n != in.refill))
        in.ranOut = true;
    if (got) {
        std::memcpy(out, in.data + in.pos, got);
        in.pos += got;
    }
    return int(got);
}

void SkipInput(void* user, int n)
{
    Input& in = *static_cast<Input*>(user);
    if (n > 0)
        in.pos += std::min(std::size_t(n), in.size - in.pos);
}

int InputAtEnd(void* user)
{
    const Input& in = *static_cast<const Input*>(user);
    return in.pos >= in.size;
}

const stbi_io_callbacks kInputCallbacks = {ReadInput, SkipInput, InputAtEnd};

// stb can fail without a reason, and its reason is not reset between calls:
// one left from before this decode says nothing about it.  Some reasons
// quote bytes of the file, which may be anything: the message stays one
// printable line.
std::string Reason(const char* before)
{
    const char* now = stbi_failure_reason();
    std::string reason = now && now != before ? now : "damaged";
    for (char& c : reason)
        if (!std::isprint(static_cast<unsigned char>(c)))
            c = '?';
    return reason;
}

// The width and height a picture's header declares.  stb's PNG reader
// will not report a size past its own limit (it fails as an unknown type),
// so a PNG's comes from its header.
bool DeclaredSize(const unsigned char* data, std::size_t size, std::uint64_t& w, std::uint64_t& h)
{
    if (PngDeclaredSize(data, size, w, h))
        return true;
    int iw = 0, ih = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &iw, &ih, &channels))
        return false;
    w = std::uint64_t(std::max(iw, 0));
    // stb tells a BMP stored top row first by its negative height.
    h = std::uint64_t(std::abs(std::int64_t(ih)));
    return true;
}

} // namespace

Bitmap DecodePicture(const Pixwork& api, const unsigned char* data, std::size_t size, std::string& error,
                     std::uint64_t maxPixelBytes, AlphaPlane* alpha)
{
    if (alpha)
        alpha->clear();
    const std::string unreadable = "not a picture pixwork can read (";
    if (size == 0 || size > kMaxFileBytes) {
        error = size ? kTooBig : "the file is empty";
        return nullptr;
    }
    error = StbHazard(data, size);
    if (!error.empty())
        return nullptr;
    // The declared size first: no allocation on a header's word alone.
    std::uint64_t w = 0, h = 0;
    const char* before = stbi_failure_reason();
    if (!DeclaredSize(data, size, w, h)) {
        error = unreadable + Reason(before) + ")";
        return nullptr;
    }
    if (w == 0 || h == 0) {
        error = unreadable + "no pixels)";
        return nullptr;
    }
    if (w > maxPixelBytes / 3 / h) { // w * h * 3 could overflow
        error = "picture declares " + std::to_string(w) + "x" + std::to_string(h) + " pixels, over the " +
                std::to_string(maxPixelBytes >> 20) + " MiB limit";
        return nullptr;
    }
    if (PixelsCutShort(data, size)) {
        error = kCutShort;
        return nullptr;
    }

    // Alpha is decoded only for a picture that has it (GIF always says so).
    int infoW = 0, infoH = 0, stored = 0;
    const bool withAlpha =
        alpha && stbi_info_from_memory(data, int(size), &infoW, &infoH, &stored) && (stored == 2 || stored == 4);
    Input in{data, size};
    int dw = 0, dh = 0, channels = 0;
    before = stbi_failure_reason();
    // Packed RGB, top row first: the layout PXW_create_DIB_24 takes.
    Pixels rgb(stbi_load_from_callbacks(&kInputCallbacks, &in, &dw, &dh, &channels, withAlpha ? 4 : 3));
    if (in.ranOut) {
        error = kCutShort;
        return nullptr;
    }
    if (!rgb) {
        error = unreadable + Reason(before) + ")";
        return nullptr;
    }
    // The limit above holds only for the size that was checked.
    if (std::uint64_t(dw) != w || std::uint64_t(dh) != h) {
        error = unreadable + "damaged)";
        return nullptr;
    }
    if (withAlpha) {
        // RGBA into RGB in place, the alpha bytes set apart; a channel that
        // is opaque everywhere is no channel.
        const std::size_t n = std::size_t(dw) * std::size_t(dh);
        stbi_uc* p = rgb.get();
        alpha->resize(n);
        bool opaque = true;
        for (std::size_t i = 0; i < n; ++i) {
            (*alpha)[i] = p[i * 4 + 3];
            opaque = opaque && p[i * 4 + 3] == 255;
            std::memmove(p + i * 3, p + i * 4, 3);
        }
        if (opaque)
            alpha->clear();
    }
    Bitmap bmp(api.create_DIB_24(dw, dh, rgb.get()));
    if (!bmp)
        error = "picture too large";
    return bmp;
}

Bitmap ReadPicture(const Pixwork& api, const std::string& path, std::string& error, AlphaPlane* alpha)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes, error))
        return nullptr;
    return DecodePicture(api, bytes.data(), bytes.size(), error, kMaxPixelBytes, alpha);
}

} // namespace host
