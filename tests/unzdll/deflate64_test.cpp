// Deflate64 entries: as 7-Zip writes them, and streams written here bit by
// bit for what 7-Zip never writes (length code 285) or only a broken
// writer does.
#include "made_by_7zip.h"

#include <gtest/gtest.h>

using fixtures::Files;
using testutil::Listing;
using testutil::TempDir;
using namespace unztest;

namespace {

// A deflate bit stream written by hand: fields go first bit lowest, Huffman
// codes first bit highest.
class Bits {
public:
    void Field(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            Bit((v >> i) & 1);
    }
    // A symbol of the fixed literal/length code.
    void Symbol(uint32_t s)
    {
        if (s < 144)
            Code(0x30 + s, 8);
        else if (s < 256)
            Code(0x190 + s - 144, 9);
        else if (s < 280)
            Code(s - 256, 7);
        else
            Code(0xC0 + s - 280, 8);
    }
    // A code of the fixed distance code, then its extra bits.
    void Distance(uint32_t code, uint32_t extra = 0, int bits = 0)
    {
        Code(code, 5);
        Field(extra, bits);
    }
    void Block(bool last, uint32_t type)
    {
        Field(last, 1);
        Field(type, 2);
    }
    void Stored(const std::string& bytes)
    {
        while (count_)
            Bit(0);
        Field(uint32_t(bytes.size()), 16);
        Field(~uint32_t(bytes.size()) & 0xFFFF, 16);
        out_ += bytes;
    }
    std::string Done()
    {
        while (count_)
            Bit(0);
        return out_;
    }

private:
    void Code(uint32_t code, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((code >> i) & 1);
    }
    void Bit(uint32_t b)
    {
        byte_ |= b << count_;
        if (++count_ == 8) {
            out_ += char(byte_);
            byte_ = 0;
            count_ = 0;
        }
    }
    std::string out_;
    uint32_t byte_ = 0;
    int count_ = 0;
};

// Appends a match to what the stream must give.
void Match(std::string& want, size_t length, size_t distance)
{
    for (size_t i = 0; i < length; ++i)
        want += want[want.size() - distance];
}

// Literals of noise, length code 285 at both ends of its range, a stored
// block, then matches 65536, 49153 and 32769 bytes back.
std::string LongestAndFarthest(std::string& want)
{
    Bits b;
    b.Block(false, 1);
    for (char c : fixtures::Noise(200, 3)) {
        b.Symbol(uint8_t(c));
        want += c;
    }
    b.Symbol(285), b.Field(65535, 16), b.Distance(15, 7, 6); // 65538 bytes, 200 back
    Match(want, 65538, 200);
    b.Symbol(285), b.Field(0, 16), b.Distance(0); // 3 bytes, 1 back
    Match(want, 3, 1);
    b.Symbol(256);
    b.Block(false, 0);
    const std::string stored = fixtures::Noise(100, 4);
    b.Stored(stored);
    want += stored;
    b.Block(true, 1);
    b.Symbol(264), b.Distance(31, 16383, 14); // 10 bytes, 65536 back
    Match(want, 10, 65536);
    b.Symbol(257), b.Distance(31, 0, 14); // 3 bytes, 49153 back
    Match(want, 3, 49153);
    b.Symbol(264), b.Distance(30, 0, 14); // 10 bytes, 32769 back
    Match(want, 10, 32769);
    b.Symbol(256);
    return b.Done();
}

} // namespace

TEST(UnzDeflate64, SevenZipArchivesComeOutWhole)
{
    TempDir t;
    const Files files = {{"far.bin", fixtures::FarRepeats(700000, 11)},
                         {"text.txt", fixtures::Text(300000)},
                         {"zeros", std::string(1 << 20, '\0')},
                         {"noise then text", fixtures::Noise(150000, 2) + fixtures::Text(150000)},
                         {"tiny", "x"}};
    int n = 0;
    for (const char* level : {"-mx=1", "-mx=5", "-mx=9"}) {
        SCOPED_TRACE(level);
        const std::string zip = t / ("d" + std::to_string(++n) + ".zip");
        ASSERT_TRUE(fixtures::SevenZip(files, std::string("-mm=Deflate64 ") + level, zip));
        const std::string bytes = testzip::ReadFile(zip);
        size_t deflate64 = 0; // a few small files may be stored
        for (const fixtures::Header& h : fixtures::Headers(bytes))
            deflate64 += fixtures::Get16(bytes, h.at + h.layout->method) == 9;
        ASSERT_GE(deflate64, 2 * (files.size() - 1));
        const Result r = Extract(zip, t / ("out" + std::to_string(n)));
        fixtures::ExpectExtracted(r, t / ("out" + std::to_string(n)), files);
    }
    // The far file shrinks only through matches beyond deflate's 32 KiB:
    // it does test them.
    const Files far = {{"far.bin", files.at("far.bin")}};
    ASSERT_TRUE(fixtures::SevenZip(far, "-mm=Deflate64", t / "far64.zip"));
    ASSERT_TRUE(fixtures::SevenZip(far, "-mm=Deflate", t / "far32.zip"));
    EXPECT_LT(testzip::ReadFile(t / "far64.zip").size() + 16384, testzip::ReadFile(t / "far32.zip").size());
}

TEST(UnzDeflate64, StreamsWrittenBitByBit)
{
    struct Row {
        const char* name;
        std::string stream;
        std::string want; // empty: the entry is damaged
    };
    std::vector<Row> rows;
    std::string want;
    const std::string longest = LongestAndFarthest(want);
    rows.push_back({"length 285 and distances 30 and 31", longest, want});
    rows.push_back({"cut short", longest.substr(0, longest.size() / 2), ""});
    Bits b;
    b.Block(true, 1), b.Symbol('a'), b.Symbol(257), b.Distance(1), b.Symbol(256); // 2 back of 1
    rows.push_back({"a distance before the first byte", b.Done(), ""});
    b = Bits();
    b.Block(true, 3);
    rows.push_back({"block type 3", b.Done(), ""});
    b = Bits();
    b.Block(true, 1), b.Symbol('a'), b.Symbol(286), b.Symbol(256);
    rows.push_back({"length symbol 286", b.Done(), ""});
    b = Bits();
    b.Block(true, 0), b.Stored("abc");
    std::string stored = b.Done();
    stored[2] ^= 1; // the length no longer matches its complement
    rows.push_back({"a stored length and its complement disagree", stored, ""});

    TempDir t;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testzip::Entry e;
        e.name = "f.bin";
        e.method = 9;
        e.data = row.want.empty() ? "what the stream would give" : row.want;
        e.rawCompressed = row.stream;
        testzip::Archive a;
        a.entries = {e};
        const std::string zip = t / ("s" + std::to_string(++n) + ".zip");
        testzip::WriteFile(zip, testzip::Build(a));
        const std::string out = t / ("out" + std::to_string(n));
        const Result r = Extract(zip, out);
        if (!row.want.empty()) {
            fixtures::ExpectExtracted(r, out, {{"f.bin", row.want}});
        } else {
            EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 1u);
            EXPECT_EQ(r.count, 0);
            EXPECT_TRUE(Listing(out).empty());
        }
    }
}
