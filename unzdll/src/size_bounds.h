// How much each compression method can make of so many stored bytes: a
// declared size beyond that is a lie, whatever the stored bytes hold.  The
// one rule the directory check, the free-space sum and the decision to
// decode deflate in one go share.
#pragma once

#include <cstdint>

namespace unz {

struct Entry;

constexpr uint64_t kNoBound = UINT64_MAX;

// The most bytes `method` can make of `packed` stored bytes (encryption
// headers left out); kNoBound for a method without a provable bound.
uint64_t MostOutput(uint16_t method, uint64_t packed);

// The entry's stored bytes that hold its data: without the encryption
// header in front, and WinZip AES's authentication code after.
uint64_t DataBytes(const Entry& e);

// Whether the entry's declared size could come out of its stored bytes.
bool SizeBelievable(const Entry& e);

// a + b, stopping at the largest count instead of wrapping around.
inline uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace unz
