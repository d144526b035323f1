// A stream decoded in parts on several cores (a bzip2 entry's blocks, an
// xz entry's) gives what one thread gives: the same bytes for hard
// streams, the same reports for damaged ones, nothing left of a cancelled
// file; and one core means no other thread at all.
#include "bzip2_blocks.h"
#include "packers.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

using testutil::Listing;
using testutil::TempDir;
using namespace unztest;

namespace {

constexpr size_t kMiB = 1u << 20;
constexpr size_t kLarge = 5 * kMiB; // split, where the caller lets it

std::string Text(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s;
    while (s.size() < size)
        s += std::to_string(random() % 100003) + (random() % 4 ? " a line of text\n" : " another one\n");
    s.resize(size);
    return s;
}

// Bytes every bzip2 block of which holds a false block magic.  A block
// lists the bytes it uses as 16 bits, one for each range of 16 bytes, then
// 16 bits for each range used: these bytes of 0x10..0x3F make the three
// ranges' bits 0x3141 0x5926 0x5359, the magic.  No byte repeats, so the
// first run-length stage adds no byte of its own.
std::string HoldingFalseMagic(size_t size, unsigned seed)
{
    static const char used[] = "\x12\x13\x17\x19\x1f\x21\x23\x24\x27\x2a\x2d\x2e\x31\x33\x36\x37\x39\x3b\x3c\x3f";
    std::mt19937 random(seed);
    std::string s;
    while (s.size() < size) {
        const char c = used[random() % (sizeof used - 1)];
        if (s.empty() || s.back() != c)
            s += c;
    }
    return s;
}

std::string Zip(const TempDir& t, const std::string& name, const std::string& data, uint16_t method,
                const std::string& packed)
{
    testzip::Entry e = testzip::File(name, data);
    e.method = method;
    e.rawCompressed = packed;
    testzip::Archive a;
    a.entries = {e};
    const std::string zip = t / (name + ".zip");
    testzip::WriteFile(zip, testzip::Build(a));
    return zip;
}

// Every report but progress, whose pieces may come in other sizes.
std::string Told(const Result& r)
{
    std::string s;
    for (const Report& rep : r.reports)
        if (rep.action != UNZ_ACTION_PROGRESS)
            s += std::to_string(rep.action) + " " + std::to_string(rep.flag) + " " + std::to_string(rep.value) + " " +
                 rep.text + "\n";
    return s;
}

size_t ThreadsNow()
{
    return Listing("/proc/self/task").size();
}

// Extracts with `options`, `threads` the most threads the process had
// while the library reported.
Result ExtractCounting(const std::string& zip, const std::string& dest, uint32_t options, size_t& threads)
{
    Script s;
    s.options = options;
    threads = ThreadsNow();
    s.onReport = [&](const Report&) { threads = std::max(threads, ThreadsNow()); };
    return Extract(zip, dest, s);
}

struct Hard {
    const char* what;
    uint16_t method;
    std::string data, packed;
};

std::vector<Hard> HardStreams()
{
    const std::string text = Text(kLarge, 1);
    const std::string falseMagic = HoldingFalseMagic(kLarge, 2);
    const std::string soundThenFalse = Text(3 * kMiB, 3) + HoldingFalseMagic(2 * kMiB, 4);
    const std::string first = Text(3 * kMiB, 5), second = Text(3 * kMiB, 6);
    return {
        {"bzip2 of one block", 12, std::string(kLarge, '\0'), packers::Bzip2(std::string(kLarge, '\0'))},
        {"bzip2 of many blocks", 12, text, packers::Bzip2(text)},
        {"bzip2 of the smallest blocks", 12, text, packers::Bzip2(text, 1)},
        {"bzip2 with a false magic in every block", 12, falseMagic, packers::Bzip2(falseMagic, 1)},
        {"bzip2 with a false magic after sound blocks", 12, soundThenFalse, packers::Bzip2(soundThenFalse, 1)},
        {"two bzip2 streams", 12, first + second, packers::Bzip2(first, 1) + packers::Bzip2(second, 5)},
        {"xz of several blocks", 95, text, packers::XzBlocks(text, kMiB)},
        {"xz of one block", 95, text, packers::XzBlocks(text, 64 * kMiB)},
    };
}

// The stored bytes with block `k` damaged in its middle.
std::string DamagedBlock(std::string packed, size_t k)
{
    std::vector<unz::Bzip2Block> blocks;
    const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
    EXPECT_EQ(unz::FindBzip2Blocks(p, packed.size(), blocks), unz::Bzip2Layout::Found);
    const unz::Bzip2Block& b = blocks.at(k == SIZE_MAX ? blocks.size() - 1 : k);
    packed[size_t((b.begin + b.end) / 16)] ^= 0x55;
    return packed;
}

} // namespace

// The fixture holds what it says: the block magic in the first block's
// bits (after the stream's header, the block's magic, CRC, randomised bit,
// origin pointer and map of ranges), and a layout of its stream is
// refused, the block CRCs at the magics it finds combining to no stream CRC.
TEST(UnzSplitDecoding, TheFalseMagicIsInTheCompressedBits)
{
    const std::string packed = packers::Bzip2(HoldingFalseMagic(kMiB, 7), 1);
    constexpr size_t kAt = 32 + 48 + 32 + 1 + 24 + 16;
    uint64_t magic = 0;
    for (size_t bit = kAt; bit < kAt + 48; ++bit)
        magic = magic << 1 | ((uint8_t(packed[bit / 8]) >> (7 - bit % 8)) & 1);
    EXPECT_EQ(magic, 0x314159265359u);
    std::vector<unz::Bzip2Block> blocks;
    const auto* p = reinterpret_cast<const uint8_t*>(packed.data());
    EXPECT_EQ(unz::FindBzip2Blocks(p, packed.size(), blocks), unz::Bzip2Layout::Irregular);
}

TEST(UnzSplitDecoding, EveryPathGivesTheSerialBytes)
{
    TempDir t;
    for (const Hard& c : HardStreams()) {
        const std::string zip = Zip(t, "f", c.data, c.method, c.packed);
        std::string told;
        for (uint32_t options : {0u, unsigned(UNZ_OPT_NO_SPLIT), unsigned(UNZ_OPT_ONE_CORE)}) {
            const std::string out = t / ("out" + std::to_string(options));
            size_t threads = 0;
            const size_t before = ThreadsNow();
            const Result r = ExtractCounting(zip, out, options, threads);
            EXPECT_EQ(r.count, 1) << c.what << ", options " << options << ": " << r.Messages();
            EXPECT_TRUE(testzip::ReadFile(out + "/f") == c.data) << c.what << ", options " << options;
            if (told.empty())
                told = Told(r);
            EXPECT_EQ(Told(r), told) << c.what << ", options " << options;
            if (options == UNZ_OPT_ONE_CORE) {
                EXPECT_EQ(threads, before) << c.what;
            }
            std::filesystem::remove_all(out);
        }
    }
}

// The count of threads shows splitting where it happens.
TEST(UnzSplitDecoding, ABzip2EntryOfManyBlocksTakesThreads)
{
    TempDir t;
    const std::string text = Text(kLarge, 8);
    const std::string zip = Zip(t, "f", text, 12, packers::Bzip2(text, 1));
    size_t threads = 0;
    const size_t before = ThreadsNow();
    const Result r = ExtractCounting(zip, t / "out", 0, threads);
    EXPECT_EQ(r.count, 1) << r.Messages();
    EXPECT_GT(threads, before);
}

TEST(UnzSplitDecoding, ADamagedBlockIsReportedAsSerially)
{
    TempDir t;
    const std::string text = Text(kLarge, 9);
    const std::string packed = packers::Bzip2(text, 1);
    for (size_t k : {size_t(0), size_t(20), SIZE_MAX}) {
        const std::string zip = Zip(t, "f", text, 12, DamagedBlock(packed, k));
        const Result split = Extract(zip, t / "split");
        Script serial;
        serial.options = UNZ_OPT_NO_SPLIT;
        const Result one = Extract(zip, t / "serial", serial);
        EXPECT_EQ(split.count, 0) << "block " << k;
        EXPECT_NE(split.Messages(), "") << "block " << k;
        EXPECT_EQ(Told(split), Told(one)) << "block " << k;
        EXPECT_TRUE(Listing(t / "split").empty()) << "block " << k;
        std::filesystem::remove_all(t / "split");
        std::filesystem::remove_all(t / "serial");
    }
}

TEST(UnzSplitDecoding, CancellingLeavesNothing)
{
    TempDir t;
    const std::string text = Text(kLarge, 10);
    const std::string zip = Zip(t, "f", text, 12, packers::Bzip2(text, 1));
    Script cancel;
    size_t progress = 0;
    cancel.onReport = [&](const Report& rep) {
        if (rep.action == UNZ_ACTION_PROGRESS && ++progress == 3)
            cancel.cancelAction = UNZ_ACTION_PROGRESS;
    };
    const Result cut = Extract(zip, t / "cut", cancel);
    EXPECT_EQ(cut.reports.back().action, uint32_t(UNZ_ACTION_PROGRESS));
    EXPECT_EQ(cut.Count(UNZ_ACTION_END_BATCH), 0u);
    EXPECT_TRUE(Listing(t / "cut").empty());
}

// Encrypted stored bytes are decrypted as read, before their blocks are
// looked for.
TEST(UnzSplitDecoding, EncryptedBzip2SplitsToo)
{
    TempDir t;
    const std::string text = Text(kLarge, 11);
    testzip::WriteFile(t / "f", text);
    for (const char* encryption : {"ZipCrypto", "AES256"}) {
        const std::string zip = t / (std::string(encryption) + ".zip");
        ASSERT_TRUE(testutil::Sh("cd '" + t.path + "' && 7zz a -bd -tzip -mm=BZip2 -mx=1 -mem=" + encryption +
                                 " -psecret '" + zip + "' f > /dev/null"));
        for (uint32_t options : {0u, unsigned(UNZ_OPT_NO_SPLIT)}) {
            Script s;
            s.password = "secret";
            s.options = options;
            const std::string out = t / ("out" + std::to_string(options));
            const Result r = Extract(zip, out, s);
            EXPECT_EQ(r.count, 1) << encryption << ": " << r.Messages();
            EXPECT_TRUE(testzip::ReadFile(out + "/f") == text) << encryption << ", options " << options;
            std::filesystem::remove_all(out);
        }
    }
}
