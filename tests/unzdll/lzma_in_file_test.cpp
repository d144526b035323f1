// The LZMA decoder whose window is a ring and the output file, against
// liblzma's on the same streams: byte for byte, whatever the dictionary,
// end marker, literal and position settings, data and input pieces.
#include "decode_stream.h"
#include "decoders.h"
#include "lzma_in_file.h"
#include "packers.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstring>
#include <random>
#include <stdexcept>

namespace {

using Settings = packers::LzmaSettings;

std::string Random(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(random());
    return s;
}

std::string Text(size_t n)
{
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += "line " + std::to_string(i * 2654435761u % 9973) + " of some text\n";
    s.resize(n);
    return s;
}

// Random blocks repeated far apart, with text between: matches reach
// well past a small ring.
std::string FarRepeats()
{
    const std::string a = Random(200000, 1), b = Random(300000, 2), c = Random(150000, 3);
    return a + b + Text(100000) + c + a + std::string(5000, 'z') + b + c + a;
}

struct Decoded {
    unz::Fault result;
    std::string out;
};

// The stream decoded in pieces of `piece` bytes into `d.out`.
void Decode(unz::MethodDecoder& decoder, const std::string& stored, uint64_t size, size_t piece, Decoded& d)
{
    size_t at = 0;
    std::vector<uint8_t> buffer;
    auto next = [&](const uint8_t*& in, size_t& n) {
        n = std::min(piece, stored.size() - at);
        in = reinterpret_cast<const uint8_t*>(stored.data()) + at;
        at += n;
        return true;
    };
    auto take = [&](const uint8_t* p, size_t n) {
        d.out.append(reinterpret_cast<const char*>(p), n);
        return true;
    };
    d.result = unz::DecodeStream(decoder, size, next, take, buffer);
}

// With the smallest ring: what each call made is read back from `out`,
// as from the file it was written to.
Decoded DecodeInFile(const std::string& stored, uint64_t size, size_t piece, int* farReads = nullptr)
{
    Decoded d;
    auto decoder = unz::MakeLzmaInFile(size, unz::kLeastRing, [&](uint64_t at, uint8_t* p, size_t n) {
        if (farReads)
            ++*farReads;
        if (at + n > d.out.size())
            return false;
        std::memcpy(p, d.out.data() + at, n);
        return true;
    });
    Decode(*decoder, stored, size, piece, d);
    return d;
}

Decoded DecodeWithLiblzma(const std::string& stored, uint64_t size, size_t piece)
{
    auto decoder = unz::MakeDecoder(14, size);
    Decoded d;
    Decode(*decoder, stored, size, piece, d);
    return d;
}

} // namespace

TEST(LzmaInFile, DecodesAsLiblzmaDoes)
{
    const std::string random = Random(1200000, 7), text = Text(1500000), far = FarRepeats();
    const std::string zeros(700000, '\0');
    const struct {
        const char* what;
        const std::string& data;
        Settings settings;
        size_t piece;
    } cases[] = {
        {"text", text, {1 << 20, 3, 0, 2, true}, 256 * 1024},
        {"text, small dictionary", text, {64 << 10, 0, 0, 0, false}, 1000},
        {"random", random, {4 << 20, 3, 0, 2, false}, 256 * 1024},
        {"random, in tiny pieces", random, {4 << 20, 3, 0, 2, true}, 7},
        {"far repeats", far, {4 << 20, 3, 0, 2, true}, 256 * 1024},
        {"far repeats, lp 4", far, {4 << 20, 0, 4, 0, false}, 4096},
        {"far repeats, lc 4 pb 4", far, {2 << 20, 4, 0, 4, true}, 100000},
        {"far repeats, lc 1 lp 2 pb 1", far, {8 << 20, 1, 2, 1, false}, 65536},
        {"far repeats, lc 2 lp 2 pb 3", far, {1 << 20, 2, 2, 3, true}, 333},
        {"zeros", zeros, {64 << 10, 2, 2, 3, true}, 256 * 1024},
        {"zeros, no end marker", zeros, {1 << 20, 3, 0, 2, false}, 13},
        {"empty", std::string(), {1 << 20, 3, 0, 2, true}, 256 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stored = packers::ZipLzma(c.data, c.settings);
        // liblzma in one piece: in small ones it may call damage an end
        // marker split between them.
        const Decoded reference = DecodeWithLiblzma(stored, c.data.size(), stored.size() + 1);
        ASSERT_EQ(reference.result, unz::Fault::None);
        ASSERT_TRUE(reference.out == c.data);
        int farReads = 0;
        const Decoded ours = DecodeInFile(stored, c.data.size(), c.piece, &farReads);
        EXPECT_EQ(ours.result, reference.result);
        EXPECT_EQ(ours.out.size(), reference.out.size());
        EXPECT_TRUE(ours.out == reference.out);
        if (&c.data == &far && c.settings.dictionary > unz::kLeastRing) {
            EXPECT_GT(farReads, 0) << "the test meant to read back the output";
        }
    }
}

TEST(LzmaInFile, DamageIsNeverAWholeEntry)
{
    const std::string data = FarRepeats();
    const std::string stored = packers::ZipLzma(data, Settings{4 << 20, 3, 0, 2, false});
    std::string flipped = stored;
    flipped[stored.size() / 2] = char(flipped[stored.size() / 2] ^ 0x40);
    const std::string cases[] = {stored.substr(0, stored.size() / 2), flipped, stored.substr(0, 12)};
    for (const std::string& bad : cases) {
        const Decoded ours = DecodeInFile(bad, data.size(), 65536);
        EXPECT_FALSE(ours.result == unz::Fault::None && ours.out == data);
    }
}
