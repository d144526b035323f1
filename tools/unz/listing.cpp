/*
 * Turns each listing report into an Entry and prints entries as fixed-width table rows on stdout.
 * Read parses a report's text, Row prints the resulting Entry and adds its sizes to the table's
 * running totals, and Total prints those, so it has to come after the last Row. Verb stands apart
 * from the table: it serves the name lines of -c.
 */
#include "listing.h"

#include "unzdll.h"

#include <cstdio>
#include <cstdlib>

namespace listing {

namespace {

// The space an entry's packing saved, in percent, rounded as unzip rounds
// it: negative when packing grew it.
std::string Ratio(uint64_t size, uint64_t packed)
{
    // An empty entry would otherwise divide by zero below.
    if (size == 0)
        return "0%";
    // unzip counts in tenths of a percent, per mille of large sizes first.
    const bool large = size > 2000000;
    const uint64_t denominator = large ? size / 1000 : size;
    const uint64_t scale = large ? 1 : 1000;
    const bool grew = packed > size;
    const uint64_t diff = grew ? packed - size : size - packed;
    const uint64_t diffScaled = diff > UINT64_MAX / scale ? UINT64_MAX : diff * scale;
    // Rounds to tenths of a percent here and to whole percents in the return, so 10000 packed to
    // 5554 saves 44.46%, becomes 445 and prints as 45%.
    const uint64_t permille = (diffScaled + denominator / 2) / denominator;
    return (grew ? "-" : "") + std::to_string((permille + 5) / 10) + "%";
}

void Add(uint64_t& total, uint64_t n)
{
    // A hostile size must not wrap a total round to a small one.
    total = n > UINT64_MAX - total ? UINT64_MAX : total + n;
}

std::string Count(int64_t entries)
{
    return std::to_string(entries) + (entries == 1 ? " file" : " files");
}

} // namespace

bool Read(const std::string& text, uint32_t method, uint32_t flags, Entry& e)
{
    unsigned long long size = 0, packed = 0;
    char crc[16] = "", date[16] = "", time[16] = "";
    int at = 0;
    // %n is not counted in the result, hence 5; it leaves in `at` the offset where the name
    // starts. Each %15s leaves room for the terminating zero.
    if (std::sscanf(text.c_str(), "%llu %llu %15s %15s %15s %n", &size, &packed, crc, date, time, &at) != 5)
        return false;
    // Reached only after a full parse, so a false return leaves `e` untouched.
    e.size = size;
    e.packed = packed;
    e.crc = crc;
    e.date = date;
    e.time = time;
    e.name = text.substr(size_t(at));
    e.method = method;
    e.flags = flags;
    return true;
}

std::string MethodName(const Entry& e)
{
    static const char kLevels[] = "NXFS";
    // The mask keeps the index within the four letters whatever other flags are set; a quotient of
    // 2 gives "Defl:F".
    const char level = kLevels[(e.flags / UNZ_LIST_DEFLATE_LEVEL) & 3];
    switch (e.method) {
    case 0: return "Stored";
    case 8: return std::string("Defl:") + level;
    case 9: return std::string("Def64") + level;
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: {
        char unknown[16];
        // The remainder keeps the number to three digits: method 1234 shows as "Unk:234".
        std::snprintf(unknown, sizeof unknown, "Unk:%03u", unsigned(e.method % 1000));
        return unknown;
    }
    }
}

const char* Verb(uint32_t method)
{
    switch (method) {
    case 8:
    case 9: return "inflating";
    case 12: return "bunzipping";
    default: return "extracting";
    }
}

void Table::Heading() const
{
    if (quiet_ >= 2)
        return;
    if (style_ == Style::Short)
        std::fputs("  Length      Date    Time    Name\n"
                   "---------  ---------- -----   ----\n",
                   stdout);
    else
        std::fputs(" Length   Method    Size  Cmpr    Date    Time   CRC-32   Name\n"
                   "--------  ------  ------- ---- ---------- ----- --------  ----\n",
                   stdout);
}

void Table::Row(const Entry& e)
{
    // Both styles add to the totals, before the early return of the short one.
    Add(size_, e.size);
    Add(packed_, e.packed);
    const std::string size = std::to_string(e.size);
    if (style_ == Style::Short) {
        std::printf("%9s  %s %s   %s\n", size.c_str(), e.date.c_str(), e.time.c_str(), e.name.c_str());
        return;
    }
    std::printf("%8s  %-6s %8s %4s %s %s %s  %s\n", size.c_str(), MethodName(e).c_str(),
                std::to_string(e.packed).c_str(), Ratio(e.size, e.packed).c_str(), e.date.c_str(), e.time.c_str(),
                e.crc.c_str(), e.name.c_str());
}

void Table::Total(int64_t entries) const
{
    if (quiet_ >= 2)
        return;
    const std::string size = std::to_string(size_), count = Count(entries);
    if (style_ == Style::Short) {
        std::printf("---------                     -------\n"
                    "%9s                     %s\n",
                    size.c_str(), count.c_str());
        return;
    }
    // Widths 8 and 17 end the packed total at column 25, under Row's packed sizes (8+2+6+1+8). The
    // ratio is that of the summed sizes, not a mean of the rows' ratios.
    std::printf("--------          -------  ---                            -------\n"
                "%8s%17s %4s                            %s\n",
                size.c_str(), std::to_string(packed_).c_str(), Ratio(size_, packed_).c_str(), count.c_str());
}

} // namespace listing
