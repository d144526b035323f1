// listing.h - the listings of unz -l and -v, in the columns of unzip -l
// and unzip -v, from the entries the library lists (action 13).
#ifndef UNZ_LISTING_H
#define UNZ_LISTING_H

#include <cstdint>
#include <string>

namespace listing {

// One entry as action 13 sends it.
struct Entry {
    uint64_t size = 0, packed = 0;
    std::string crc, date, time, name;
    uint32_t method = 0; // ValueWord
    uint32_t flags = 0;  // FlagWord: UNZ_LIST_... bits
};

// "SIZE COMPRESSED CRC DATE TIME NAME"; false when it is not that.
bool Read(const std::string& text, uint32_t method, uint32_t flags, Entry& e);

// The method as unzip -v names it (deflate with its level: Defl:N, X, F,
// S); Zstd and XZ, which unzip does not know, by their names.
std::string MethodName(const Entry& e);

// What unzip -c says it does to an entry of this method ("inflating").
const char* Verb(uint32_t method);

enum class Style { Short, Verbose }; // -l, -v

// The table, written to stdout: heading, rows, total (-qq: rows only).
class Table {
public:
    Table(Style style, int quiet) : style_(style), quiet_(quiet) {}
    void Heading() const;
    void Row(const Entry& e);
    void Total(int64_t entries) const;

private:
    const Style style_;
    const int quiet_;
    uint64_t size_ = 0, packed_ = 0; // the totals, stopping at the largest count
};

} // namespace listing

#endif // UNZ_LISTING_H
