// An entry whose decoder needs more memory than it may take is skipped as
// needing memory, saying how much, never as damaged; windows and
// dictionaries within the limit decode, held to the entry's size where
// the format lets them be.
#include "batch.h"
#include "decoder_memory.h"
#include "packers.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"
#include "unz_harness.h"

#define ZSTD_STATIC_LINKING_ONLY // the frame's header
#include <zstd.h>

#include <gtest/gtest.h>

using testutil::TempDir;
using namespace unztest;

namespace {

// The library linked into the test, whose limit the test sets.
int32_t UNZ_CALL InProcess(const TUnzCallRecord* record)
{
    return unz::RunBatch(*record);
}

struct DecoderMemoryLimited {
    const uint64_t before = unz::DecoderMemoryLimit();
    explicit DecoderMemoryLimited(uint64_t bytes) { unz::SetDecoderMemoryLimit(bytes); }
    ~DecoderMemoryLimited() { unz::SetDecoderMemoryLimit(before); }
};

std::string Text(size_t size)
{
    std::string s;
    for (size_t i = 0; s.size() < size; ++i)
        s += std::to_string(i * 7919 % 100003) + " a line of text\n";
    s.resize(size);
    return s;
}

testzip::Entry Packed(const std::string& name, const std::string& data, uint16_t method, std::string packed)
{
    testzip::Entry e = testzip::File(name, data);
    e.method = method;
    e.rawCompressed = std::move(packed);
    return e;
}

// The frame asking for a window of 2^windowLog, its data unchanged: the
// window descriptor follows the magic number and the header's flags.
std::string AskingWindow(std::string frame, int windowLog)
{
    EXPECT_EQ(frame[4] & 0x20, 0) << "a single-segment frame has no window descriptor";
    frame[5] = char((windowLog - 10) << 3);
    return frame;
}

uint64_t WindowOf(const std::string& frame)
{
    ZSTD_frameHeader h;
    return ZSTD_getFrameHeader(&h, frame.data(), frame.size()) == 0 ? h.windowSize : 0;
}

std::vector<uint32_t> SkipReasons(const Result& r)
{
    std::vector<uint32_t> reasons;
    for (const Report& rep : r.reports)
        if (rep.action == UNZ_ACTION_SKIPPED)
            reasons.push_back(rep.value);
    return reasons;
}

} // namespace

TEST(DecoderMemory, AnEntryNeedingMoreThanTheLimitSaysHowMuch)
{
    const DecoderMemoryLimited limit(1 << 20);
    const std::string big = Text(2 << 20), small = Text(100000);
    testzip::Archive a;
    a.entries = {
        testzip::File("plain.txt", "stored"),
        // An LZMA dictionary is held to the entry's size: 8 MiB asked,
        // 2 MiB needed, then 100,000 bytes.
        Packed("lzma.txt", big, 14, packers::ZipLzma(big, 8 << 20)),
        Packed("lzma-small.txt", small, 14, packers::ZipLzma(small, 8 << 20)),
        Packed("xz.txt", small, 95, packers::Xz(small, 8 << 20)),
        // A zstd frame of unknown size needs its whole window; one that
        // gives its size no more than that.
        Packed("zstd.txt", small, 93, packers::Zstd(small, 23, false)),
        Packed("zstd-sized.txt", small, 93, AskingWindow(packers::Zstd(small, 10, true), 30)),
    };
    TempDir t;
    testzip::WriteFile(t / "m.zip", testzip::Build(a));
    Script s;
    s.exec = InProcess;
    s.options = UNZ_OPT_TEST; // no file for an LZMA window to go on in
    const Result r = Extract(t / "m.zip", t / "out", s);
    EXPECT_EQ(r.Messages(), "skipping \"lzma.txt\": it needs 3 MiB of memory to decode\n"
                            "skipping \"xz.txt\": it needs 9 MiB of memory to decode\n"
                            "skipping \"zstd.txt\": it needs 9 MiB of memory to decode\n");
    EXPECT_EQ(SkipReasons(r), std::vector<uint32_t>(3, UNZ_SKIP_NO_MEMORY));
    EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 0u); // never asked about as damaged
    EXPECT_EQ(r.count, 3);                        // plain, lzma-small and zstd-sized decoded and checked
}

// Written to a file, an LZMA entry liblzma can't have the dictionary for
// decodes with the file as its window beyond a ring in memory.
TEST(DecoderMemory, AnLzmaEntryBeyondTheLimitUsesItsFileAsWindow)
{
    const DecoderMemoryLimited limit(1 << 20);
    std::string data = Text(300000) + std::string(700000, 'x') + Text(900000); // text again, 1 MB back
    testzip::Archive a;
    a.entries = {Packed("lzma.txt", data, 14, packers::ZipLzma(data, 4 << 20)), testzip::File("b.txt", "b")};
    TempDir t;
    testzip::WriteFile(t / "m.zip", testzip::Build(a));
    Script s;
    s.exec = InProcess;
    const Result r = Extract(t / "m.zip", t / "out", s);
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.count, 2);
    EXPECT_TRUE(testzip::ReadFile(t / "out/lzma.txt") == data);
}

TEST(DecoderMemory, LargeWindowsWithinTheLimitDecode)
{
    TempDir t;
    const std::string data = Text(100000);
    testzip::WriteFile(t / "data", data);
    // As `zstd --long=30` makes it from a pipe: a 1 GiB window, no size.
    ASSERT_TRUE(testutil::Sh("zstd -q --long=30 -c < '" + t / "data" + "' > '" + t / "data.zst" + "'"));
    const std::string piped = testzip::ReadFile(t / "data.zst");
    const std::string sized = AskingWindow(packers::Zstd(data, 10, true), 30);
    ASSERT_EQ(WindowOf(piped), uint64_t(1) << 30);
    ASSERT_EQ(WindowOf(sized), uint64_t(1) << 30);
    testzip::Archive a;
    a.entries = {Packed("piped.txt", data, 93, piped), Packed("sized.txt", data, 93, sized)};
    testzip::WriteFile(t / "w.zip", testzip::Build(a));
    const Result r = Extract(t / "w.zip", t / "out");
    EXPECT_EQ(r.count, 2) << r.Messages();
    EXPECT_TRUE(testzip::ReadFile(t / "out/piped.txt") == data) << "piped.txt";
    EXPECT_TRUE(testzip::ReadFile(t / "out/sized.txt") == data) << "sized.txt";
}
