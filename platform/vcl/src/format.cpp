/*
 * Builds a text from a format and a list of arguments in one pass, copying plain characters and
 * replacing each conversion with the next argument. A conversion is '%', an optional '-', an
 * optional width and a type letter, in that order. A malformed conversion, a missing argument or
 * one of the wrong kind raises EConvertError; arguments left over are ignored.
 */
#include "vcl/sysutils.h"

#include <cstdio>

namespace vcl {

std::string Format(const std::string& format, const std::vector<TVarRec>& args)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= format.size())
            throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        // "%%" writes one percent sign and uses up no argument.
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (format[i] == '-') {
            left = true;
            ++i;
        }
        size_t width = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            width = width * 10 + size_t(format[i++] - '0');
        // This also catches a format that ends after the '-' or the width, before the type letter
        // is read.
        if (i >= format.size() || next >= args.size())
            throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        const TVarRec& a = args[next++];
        std::string piece;
        switch (format[i]) {
        case 's':
        case 'S':
            if (!a.IsText())
                throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
            piece = a.Text();
            break;
        case 'd':
        case 'D':
            if (a.IsText())
                throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
            piece = std::to_string(a.Int());
            break;
        case 'u':
        case 'U':
            if (a.IsText())
                throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
            // Keeps the low 32 bits, so -1 prints as 4294967295.
            piece = std::to_string(uint64_t(a.Int()) & 0xFFFFFFFFull);
            break;
        case 'x':
        case 'X': {
            if (a.IsText())
                throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
            char buf[32];
            std::snprintf(buf, sizeof buf, format[i] == 'x' ? "%llx" : "%llX",
                          static_cast<unsigned long long>(a.Int()));
            piece = buf;
            break;
        }
        default: throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
        }
        // The width is a minimum counted in bytes, and longer text is never cut: 42 under "%5d"
        // gets three spaces before it, under "%-5d" three after.
        if (piece.size() < width)
            piece =
                left ? piece + std::string(width - piece.size(), ' ') : std::string(width - piece.size(), ' ') + piece;
        out += piece;
    }
    return out;
}

} // namespace vcl
