// Test data for the library's methods and encryptions, and archives of it
// made by 7-Zip (7zz), a producer other than us.
#pragma once

#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

using Files = std::map<std::string, std::string>; // name in the archive -> bytes

// Bytes that do not compress, the same on every run for one seed.
inline std::string Noise(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 23);
    }
    return s;
}

// About `n` bytes of lines that compress well, matches mostly near.
inline std::string Text(size_t n)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += "row " + std::to_string(i * 13 % 977) + ", column " + std::to_string(i % 31) + "\n";
    return s;
}

// Over `n` bytes, compressible mostly through matches 40 to 56 KiB back:
// a few 4 KiB blocks of noise repeated, between runs drawn from 16
// letters (which shrink by themselves but never match far).
inline std::string FarRepeats(size_t n, uint32_t seed)
{
    const std::string blocks[3] = {Noise(4096, seed), Noise(4096, seed + 1), Noise(4096, seed + 2)};
    const std::string letters = Noise(n, seed + 3);
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) {
        s += blocks[i % 3];
        const size_t gap = 40000 + uint8_t(letters[i]) * 64;
        for (size_t k = 0; k < gap; ++k)
            s += char('a' + (uint8_t(letters[(i * 7919 + k) % letters.size()]) & 15));
    }
    return s;
}

inline uint32_t Get16(const std::string& s, size_t at)
{
    return uint8_t(s[at]) | uint32_t(uint8_t(s[at + 1])) << 8;
}

inline uint32_t Get32(const std::string& s, size_t at)
{
    return Get16(s, at) | Get16(s, at + 2) << 16;
}

// Where a header keeps its fields.
struct Layout {
    bool local;
    size_t method, crc, compressed, size, nameLength, extraLength, fixed;
};
inline constexpr Layout kLocal{true, 8, 14, 18, 22, 26, 28, 30};
inline constexpr Layout kCentral{false, 10, 16, 20, 24, 28, 30, 46};

// One header of an archive: where it starts, its layout, and where the data
// of its 0x9901 field start (npos: none).
struct Header {
    size_t at;
    const Layout* layout;
    size_t aes;
};

// The headers of an archive 7-Zip wrote: local ones one after another from
// the start (it writes no data descriptors here), then the directory's.
inline std::vector<Header> Headers(const std::string& zip)
{
    std::vector<size_t> starts;
    size_t at = 0;
    while (at + 30 <= zip.size() && Get32(zip, at) == 0x04034b50) {
        starts.push_back(at);
        at += 30 + Get16(zip, at + 26) + Get16(zip, at + 28) + Get32(zip, at + 18);
    }
    const size_t locals = starts.size();
    const size_t end = zip.rfind("PK\5\6");
    at = Get32(zip, end + 16);
    for (uint32_t i = 0; i < Get16(zip, end + 10); ++i) {
        starts.push_back(at);
        at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
    }
    std::vector<Header> headers;
    for (size_t i = 0; i < starts.size(); ++i) {
        const Layout& l = i < locals ? kLocal : kCentral;
        Header h{starts[i], &l, std::string::npos};
        const size_t extra = h.at + l.fixed + Get16(zip, h.at + l.nameLength);
        for (size_t p = extra; p + 4 <= extra + Get16(zip, h.at + l.extraLength); p += 4 + Get16(zip, p + 2))
            if (Get16(zip, p) == 0x9901)
                h.aes = p + 4;
        headers.push_back(h);
    }
    return headers;
}

// Writes `files` into a fresh folder beside `archive` and has 7-Zip zip
// them into a new `archive` with `options` (-mm=, -mem=, -p); true when it
// did.
inline bool SevenZip(const Files& files, const std::string& options, const std::string& archive)
{
    const std::string src = archive + ".src";
    testutil::Sh("rm -rf '" + src + "' '" + archive + "'");
    for (const auto& [name, bytes] : files) {
        const std::string path = src + "/" + name;
        testutil::Sh("mkdir -p \"$(dirname '" + path + "')\"");
        testzip::WriteFile(path, bytes);
    }
    return testutil::Sh("cd '" + src + "' && 7zz a -tzip -bd -bso0 -bsp0 " + options + " '" + archive +
                        "' . >/dev/null");
}

// Every file was extracted, with its bytes; the batch ended, nothing skipped.
inline void ExpectExtracted(const unztest::Result& r, const std::string& out, const Files& files)
{
    EXPECT_EQ(r.count, int32_t(files.size())) << r.Messages();
    EXPECT_EQ(r.Count(UNZ_ACTION_SKIPPED), 0u);
    EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 1u);
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(testzip::ReadFile(out + "/" + name) == bytes) << name; // no megabytes printed
}

} // namespace fixtures
