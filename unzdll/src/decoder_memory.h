// The most memory one decoder may take (its window or dictionary, and
// its own state).  An entry that needs more is skipped as needing memory,
// never as damaged: its data may be sound.
#pragma once

#include <cstdint>

namespace unz {

// 4 GiB in a 64-bit process: the most an LZMA or xz dictionary can ask
// (zstd's windows stop at 2 GiB).  1 GiB in a 32-bit one, whose whole
// address space is 2 GiB.
uint64_t DecoderMemoryLimit();

// Sets the limit for the whole process (tests lower it, to meet it
// without gigabytes).
void SetDecoderMemoryLimit(uint64_t bytes);

// `bytes` in whole MiB, rounded up, as messages say it.
uint64_t WholeMiB(uint64_t bytes);

} // namespace unz
