// The stored bytes of bzip2, LZMA, xz and zstd entries, made with their
// libraries, with the settings a test needs to choose.
#pragma once

#include <cstdint>
#include <string>

namespace packers {

// Level 9's blocks of 900 kB unless given ('1' .. '9' as the digit).
std::string Bzip2(const std::string& data, int level = 9);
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
// As xz -T writes it: blocks of `blockSize` bytes, each header giving its
// sizes (one block when the data is no larger).
std::string XzBlocks(const std::string& data, uint64_t blockSize);
// One frame with a window of 2^windowLog, but with `contentSize` the
// frame holds its size and the window shrinks to fit the data; without,
// the frame is as a stream of unknown length makes it.
std::string Zstd(const std::string& data, int windowLog, bool contentSize);

} // namespace packers
