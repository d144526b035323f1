/* unz_text.h - text from the unzip library made safe to show (C++ only).

   Entry names, and the messages that quote them, can hold any byte.
   Printed raw, a control character can move the cursor, rewrite the line
   or send commands to the terminal.  UnzEscapeControls shows each byte
   below 0x20 and 0x7f (DEL) as \xHH in lower-case hex (ESC becomes \x1b);
   every other byte passes unchanged, a backslash and UTF-8 sequences
   included.  The library itself sends a NUL byte, which its C strings
   can't hold, the same way (UnzEscapeNul), so a name reaches the caller
   whole. */
#ifndef UNZ_TEXT_H
#define UNZ_TEXT_H

#ifndef __cplusplus
#error "unz_text.h is for C++ only"
#endif

#include <string>
#include <string_view>

// `text` with each byte `escaped` picks shown as \xHH.
template <class Picks>
std::string UnzEscapeBytes(std::string_view text, Picks escaped)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (escaped(b)) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

inline std::string UnzEscapeControls(std::string_view text)
{
    return UnzEscapeBytes(text, [](unsigned char b) { return b < 0x20 || b == 0x7f; });
}

inline std::string UnzEscapeNul(std::string_view text)
{
    return UnzEscapeBytes(text, [](unsigned char b) { return b == 0; });
}

#endif /* UNZ_TEXT_H */
