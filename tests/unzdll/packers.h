// The stored bytes of bzip2, LZMA, xz and zstd entries, made with their
// libraries, with the settings a test needs to choose.
#pragma once

#include <cstdint>
#include <string>

namespace packers {

std::string Bzip2(const std::string& data);
// How an LZMA stream is made: preset 6's settings unless given.
struct LzmaSettings {
    uint32_t dictionary = 8u << 20;
    unsigned lc = 3, lp = 0, pb = 2;
    bool endMarker = true;
    uint32_t preset = 6;
};
// As zip stores LZMA: version, properties size, the five property bytes,
// then the raw stream.
std::string ZipLzma(const std::string& data, const LzmaSettings& settings);
// ... with its end marker, preset 1's settings and this dictionary.
std::string ZipLzma(const std::string& data, uint32_t dictionary);
std::string Xz(const std::string& data, uint32_t dictionary);
// One frame with a window of 2^windowLog, but with `contentSize` the
// frame holds its size and the window shrinks to fit the data; without,
// the frame is as a stream of unknown length makes it.
std::string Zstd(const std::string& data, int windowLog, bool contentSize);

} // namespace packers
