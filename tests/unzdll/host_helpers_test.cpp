// unzdll.h's helpers for hosts: text put into the callback record; as C++
// builds it and as C89 and C99 hosts build it.
#include "unzdll.h"
#include "unzdll_from_c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

TEST(UnzSetText, CutsToTheBufferAndCloses)
{
    using SetText = void (*)(TUnzCallbackRecord*, const char*, size_t);
    const std::map<std::string, SetText> setters = {
        {"C++", [](TUnzCallbackRecord* r, const char* t, size_t n) { UnzSetText(r, t, n); }},
        {"C89", SetTextFromC89},
        {"C99", SetTextFromC99}};
    const size_t room = UNZ_TEXT_BUFFER_SIZE - 1;
    for (const size_t length : {size_t(0), size_t(6), room - 1, room, room + 1, room + 500}) {
        const std::string text(length, 'p');
        for (const auto& [language, set] : setters) {
            SCOPED_TRACE(std::to_string(length) + " bytes, in " + language);
            TUnzCallbackRecord r;
            std::memset(&r, 'x', sizeof r); // what was there before
            set(&r, text.data(), text.size());
            const size_t kept = std::min(length, room);
            EXPECT_EQ(std::string(r.TextBuffer, kept), text.substr(0, kept));
            EXPECT_EQ(r.TextBuffer[kept], '\0');
            EXPECT_EQ(r.ValueWord, 0x78787878u); // nothing but the text is touched
        }
    }
}
