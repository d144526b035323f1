// WinZip AES entries as 7-Zip writes them, under each method the library
// decodes; the password question they share with traditional encryption;
// and what a changed byte, CRC or header field does.
#include "made_by_7zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using fixtures::Files;
using fixtures::Get16;
using fixtures::Get32;
using fixtures::Header;
using fixtures::Headers;
using fixtures::Text;
using testutil::Listing;
using testutil::TempDir;
using namespace unztest;

namespace {

// Holds a space, so the -p options below wrap it in single quotes to keep it one argument.
const std::string kPassword = "correct horse";

// Four files of different kinds: text, long repeats, 20 bytes of noise and an empty file in a
// subfolder. The method test counts two AES headers per entry of this list, so a file 7-Zip left
// unencrypted, even the empty one, would fail it.
Files Sample()
{
    return {{"text.txt", Text(200000)},
            {"far.bin", fixtures::FarRepeats(300000, 5)},
            {"tiny.bin", fixtures::Noise(20, 9)},
            {"sub/empty", ""}};
}

// Overwrites two bytes in place, low byte first, and drops the bits above 16: 93 becomes 5D 00.
// Both at and at + 1 must lie inside the string.
void Set16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}

void Set32(std::string& s, size_t at, uint32_t v)
{
    // Low half first, as zip fields are stored: 0x12345678 becomes 78 56 34 12.
    Set16(s, at, v & 0xFFFF);
    Set16(s, at + 2, v >> 16);
}

// Where a local header's stored bytes begin.
size_t DataStart(const std::string& zip, const Header& h)
{
    // Valid for local headers only, since a central header keeps its lengths elsewhere. The fixed
    // part is 30 bytes, followed by the name and the extra field, whose lengths stand at 26 and
    // 28. A 5-byte name and an 11-byte extra field put the data at h.at + 46.
    return h.at + 30 + Get16(zip, h.at + 26) + Get16(zip, h.at + 28);
}

// The compression methods under the encryption of the archive's AES
// headers, local and central.
std::vector<uint32_t> InnerMethods(const std::string& zip)
{
    std::vector<uint32_t> methods;
    // Method 99 only says that the entry is AES encrypted. The real method is in the AES extra
    // field, after the version (2 bytes), the vendor (2) and the key strength (1), hence offset 5.
    // A file is counted twice, once for each of its headers.
    for (const Header& h : Headers(zip))
        if (Get16(zip, h.at + h.layout->method) == 99 && h.aes != std::string::npos)
            methods.push_back(Get16(zip, h.aes + 5));
    return methods;
}

// 7-Zip salts every archive anew, and a wrong password passes the password
// check by chance (1 in 256 for traditional encryption, 1 in 65536 for
// AES): the archive is made again until `wrong` fails it for every file.
bool SevenZipRefusing(const Files& files, const std::string& options, const std::string& zip, const std::string& wrong)
{
    // With two files under traditional encryption an archive is unfit in about 2 of 256 attempts,
    // so twenty in a row practically never happen.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!fixtures::SevenZip(files, options, zip))
            return false;
        Script s;
        s.password = wrong;
        // A wrong password that slips through the check decrypts to garbage, which then shows up
        // as a CRC error. No such report means that the password check itself turned it away for
        // each file. The probe extracts beside the archive, away from the folders the tests list.
        if (Extract(zip, zip + ".probe", s).Count(UNZ_ACTION_CRC_ERROR) == 0)
            return true;
    }
    return false;
}

bool Has(const std::vector<uint32_t>& v, uint32_t x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

} // namespace

// Each row builds an archive, confirms from its headers that 7-Zip really used the method, and
// only then extracts. Without that step a row could pass while testing a different decoder.
TEST(UnzWinZipAes, SevenZipArchivesUnderEveryMethodComeOutWhole)
{
    struct Row {
        const char* options;
        uint32_t method; // what 7-Zip must have used under the encryption
    };
    // Deflate through the streaming decoder alone: streamed_deflate_test.cpp.
    const Row rows[] = {
        {"-mm=Deflate -mem=AES128", 8},   {"-mm=Deflate -mem=AES256", 8}, {"-mm=Deflate64 -mem=AES128", 9},
        {"-mm=Deflate64 -mem=AES256", 9}, {"-mm=BZip2 -mem=AES128", 12},  {"-mm=BZip2 -mem=AES256", 12},
        {"-mm=LZMA -mem=AES256", 14},     {"-mm=XZ -mem=AES256", 95},     {"-mm=Copy -mem=AES192", 0},
    };
    TempDir t;
    const Files files = Sample();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        // The running number gives each row its own archive and output folder, so nothing left by
        // an earlier row can satisfy a later one.
        const std::string zip = t / ("r" + std::to_string(++n) + ".zip");
        ASSERT_TRUE(fixtures::SevenZip(files, std::string(row.options) + " -p'" + kPassword + "'", zip));
        const std::vector<uint32_t> methods = InnerMethods(testzip::ReadFile(zip));
        ASSERT_EQ(methods.size(), 2 * files.size()); // every file, not the folder
        // One matching header is enough, because 7-Zip may choose to store a small or empty file
        // instead of compressing it.
        ASSERT_TRUE(Has(methods, row.method));
        Script s;
        s.password = kPassword;
        const Result r = Extract(zip, t / ("out" + std::to_string(n)), s);
        fixtures::ExpectExtracted(r, t / ("out" + std::to_string(n)), files);
        EXPECT_EQ(r.Count(UNZ_ACTION_PASSWORD), 0u);
        EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), 0u);
    }
}

TEST(UnzWinZipAes, PasswordsAreAskedAsForTraditionalEncryption)
{
    struct Row {
        const char* name;
        std::string given;                // in the call record
        std::vector<std::string> answers; // to the questions, in order
        // The countdown starts at 3 for a file that has to ask and falls by one with each wrong
        // answer. In the fifth row a.txt asks with 3, 2 and 1, then b.txt starts again at 3 and
        // gets no answer.
        std::vector<uint32_t> questions;  // their countdowns
        // A wrong password given in advance counts against both files, while wrong answers count
        // only against the file that asked. That is why b.txt is skipped for having no password in
        // the fifth row but for a wrong one in the last.
        std::vector<uint32_t> skipped;    // reasons, file by file
    };
    const std::string wrong = "wrong";
    const std::vector<Row> rows = {
        {"given", kPassword, {}, {}, {}},
        {"answered once for both", "", {kPassword}, {3}, {}},
        {"answered on the second try", "", {wrong, kPassword}, {3, 2}, {}},
        {"given wrong, then answered", wrong, {kPassword}, {3}, {}},
        {"wrong three times, then none",
         "",
         {wrong, wrong, wrong},
         {3, 2, 1, 3},
         {UNZ_SKIP_WRONG_PASSWORD, UNZ_SKIP_NO_PASSWORD}},
        {"none", "", {}, {3, 3}, {UNZ_SKIP_NO_PASSWORD, UNZ_SKIP_NO_PASSWORD}},
        {"given wrong, none answered", wrong, {}, {3, 3}, {UNZ_SKIP_WRONG_PASSWORD, UNZ_SKIP_WRONG_PASSWORD}},
    };
    TempDir t;
    const Files files = {{"a.txt", Text(3000)}, {"b.txt", Text(5000)}};
    int n = 0;
    for (const char* encryption : {"ZipCrypto", "AES128", "AES256"}) {
        const std::string zip = t / (std::string(encryption) + ".zip");
        // One archive serves all rows of an encryption, and it must be built with the same wrong
        // password that the rows use. If that password passed the check by chance, a CRC error
        // would appear where the next question is expected.
        ASSERT_TRUE(SevenZipRefusing(files, std::string("-mem=") + encryption + " -p'" + kPassword + "'", zip, wrong));
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(encryption) + ": " + row.name);
            Script s;
            s.password = row.given;
            s.passwords = row.answers;
            const std::string out = t / ("out" + std::to_string(++n));
            const Result r = Extract(zip, out, s);
            std::vector<uint32_t> questions, skipped;
            // Reports are read in the order they came, so the comparison covers the sequence of
            // countdowns and reasons as well as their number.
            for (const Report& rep : r.reports) {
                if (rep.action == UNZ_ACTION_PASSWORD)
                    questions.push_back(rep.value);
                if (rep.action == UNZ_ACTION_SKIPPED)
                    skipped.push_back(rep.value);
            }
            EXPECT_EQ(questions, row.questions);
            EXPECT_EQ(skipped, row.skipped);
            // The batch must end with exactly one report even when both files were skipped.
            EXPECT_EQ(r.Count(UNZ_ACTION_END_BATCH), 1u);
            if (row.skipped.empty())
                fixtures::ExpectExtracted(r, out, files);
            else
                EXPECT_TRUE(Listing(out).empty());
        }
    }
}

TEST(UnzWinZipAes, ChangedFieldsAndBytes)
{
    // Damaged means a CRC error report, which the caller may answer by keeping the file.
    // DamagedSkip is refused as damaged without that report, and Unsupported is skipped for a
    // feature the library lacks.
    enum Outcome { Extracted, Damaged, DamagedSkip, Unsupported };
    using Patch = std::function<void(std::string & zip, const Header& h)>;
    const std::string data = Text(100000);
    struct Row {
        const char* name;
        bool zstd; // the archived file is data as a zstd frame
        Patch patch;
        Outcome outcome;
    };
    // Taken over the plain data, since an AE-1 CRC describes the file after decryption and
    // unpacking.
    const uint32_t crc = testzip::Crc32(data);
    // The last two rows rest on the AES layout. Strengths run from 1 to 3, so 4 is unknown. An
    // AES-256 entry needs 16 bytes of salt, 2 of verifier and 10 of code, 28 in all, so a size of
    // 27 is one too few.
    const Row rows[] = {
        {"AE-1 with its CRC", false,
         [&](std::string& z, const Header& h) {
             // Version 1 is AE-1, where the header's CRC is checked. The archive comes as AE-2,
             // whose CRC is ignored, so the true CRC has to be written along with the version.
             Set16(z, h.aes, 1);
             Set32(z, h.at + h.layout->crc, crc);
         },
         Extracted},
        {"AE-1 with another CRC", false,
         [&](std::string& z, const Header& h) {
             // The encrypted bytes and their code are untouched here, so the CRC check alone has
             // to notice the one wrong bit.
             Set16(z, h.aes, 1);
             Set32(z, h.at + h.layout->crc, crc ^ 1);
         },
         Damaged},
        {"AE-2 with any CRC", false, [&](std::string& z, const Header& h) { Set32(z, h.at + h.layout->crc, crc ^ 1); },
         Extracted},
        {"a byte of the data changed", false,
         [](std::string& z, const Header& h) {
             // The patch runs for the local and the central header, but the data exists once and
             // DataStart understands local headers only. The 18 bytes passed over are the AES-256
             // salt and verifier, so the flip hits encrypted byte 5000.
             if (h.layout->local)
                 z[DataStart(z, h) + 18 + 5000] ^= 1;
         },
         Damaged},
        {"a byte of the code changed", false,
         [](std::string& z, const Header& h) {
             // The compressed size at offset 18 of a local header covers salt, verifier, data and
             // code, so the last stored byte belongs to the code.
             if (h.layout->local)
                 z[DataStart(z, h) + Get32(z, h.at + 18) - 1] ^= 1;
         },
         Damaged},
        {"zstd under the encryption", true,
         [&](std::string& z, const Header& h) {
             // The code covers the encrypted bytes and not the header, so relabelling the stored
             // zstd frame leaves it valid. The unpacked size must change too, as 7-Zip recorded
             // the length of the frame.
             Set16(z, h.aes + 5, 93);
             Set32(z, h.at + h.layout->size, uint32_t(data.size()));
         },
         Extracted},
        {"an unknown key strength", false, [](std::string& z, const Header& h) { z[h.aes + 4] = 4; }, Unsupported},
        {"shorter than salt, verifier and code", false,
         [](std::string& z, const Header& h) { Set32(z, h.at + h.layout->compressed, 27); }, DamagedSkip},
    };
    TempDir t;
    testzip::WriteFile(t / "data", data);
    // The slash binds tighter than the plus signs, so each path is joined before it is put between
    // the quotes.
    ASSERT_TRUE(testutil::Sh("zstd -q -c '" + t / "data" + "' > '" + t / "data.zst" + "'"));
    const std::string packed = testzip::ReadFile(t / "data.zst");
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string zip = t / ("p" + std::to_string(++n) + ".zip");
        // Stored under the encryption: only the code can tell a changed byte.
        ASSERT_TRUE(fixtures::SevenZip({{"f.txt", row.zstd ? packed : data}},
                                       "-mm=Copy -mem=AES256 -p'" + kPassword + "'", zip));
        std::string bytes = testzip::ReadFile(zip);
        // Header positions are found once, before the first patch. Patches may therefore overwrite
        // bytes but never insert or remove them, or the later headers would be missed.
        for (const Header& h : Headers(bytes)) {
            ASSERT_NE(h.aes, std::string::npos);
            row.patch(bytes, h);
        }
        testzip::WriteFile(zip, bytes);
        // The two runs differ only in the answer to a damage report, so outcomes other than
        // Damaged must come out the same in both.
        for (int keep : {0, 1}) {
            Script s;
            s.password = kPassword;
            s.keepDamaged = keep;
            const std::string out = t / ("out" + std::to_string(n) + "-" + std::to_string(keep));
            const Result r = Extract(zip, out, s);
            std::vector<uint32_t> skipped;
            for (const Report& rep : r.reports)
                if (rep.action == UNZ_ACTION_SKIPPED)
                    skipped.push_back(rep.value);
            EXPECT_EQ(r.Count(UNZ_ACTION_CRC_ERROR), row.outcome == Damaged ? 1u : 0u);
            switch (row.outcome) {
            case Extracted: fixtures::ExpectExtracted(r, out, {{"f.txt", data}}); break;
            case Damaged:
                // Kept as it came out when the answer says so, else dropped.
                EXPECT_EQ(r.count, keep);
                EXPECT_EQ(skipped, keep ? std::vector<uint32_t>{} : std::vector<uint32_t>{UNZ_SKIP_DAMAGED});
                EXPECT_EQ(Listing(out), keep ? std::vector<std::string>{"f.txt"} : std::vector<std::string>{});
                break;
            case DamagedSkip: EXPECT_EQ(skipped, std::vector<uint32_t>{UNZ_SKIP_DAMAGED}); break;
            case Unsupported: EXPECT_EQ(skipped, std::vector<uint32_t>{UNZ_SKIP_UNSUPPORTED}); break;
            }
        }
    }
}
