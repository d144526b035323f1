#include "temp_files.h"

#include <cstdint>
#include <random>

namespace unz {

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kRandomLength = 12;
constexpr size_t kCheckLength = 4;
const std::string kPrefix = ".unz-";
const std::string kSuffix = ".part";

// FNV-1a of the random part, salted, written in base 36.
std::string Check(const std::string& random)
{
    uint32_t h = 2166136261u;
    for (char c : "unzdll temporary " + random) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    std::string check;
    for (size_t i = 0; i < kCheckLength; ++i, h /= 36)
        check += kDigits[h % 36];
    return check;
}

} // namespace

std::string MakeTempName()
{
    // Seeded once per thread: a fresh random_device per name costs more
    // than writing a small file.  The names need to be unlikely, not
    // unguessable: the file is created exclusively, never through a link.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string random(kRandomLength, '0');
    uint64_t bits = generator();
    for (size_t i = 0; i < kRandomLength; ++i, bits /= 36)
        random[i] = kDigits[bits % 36]; // 36^12 < 2^64: one draw gives all twelve
    return kPrefix + random + "-" + Check(random) + kSuffix;
}

bool IsTempName(const std::string& name)
{
    const size_t length = kPrefix.size() + kRandomLength + 1 + kCheckLength + kSuffix.size();
    if (name.size() != length || name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(length - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
        name[kPrefix.size() + kRandomLength] != '-')
        return false;
    const std::string random = name.substr(kPrefix.size(), kRandomLength);
    for (char c : random)
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z'))
            return false;
    return name.compare(kPrefix.size() + kRandomLength + 1, kCheckLength, Check(random)) == 0;
}

} // namespace unz
