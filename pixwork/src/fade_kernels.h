// The byte loops of the fades: a portable path through FadeTable and, on
// x86-64, an SSE2 path that computes the same truncated terms exactly.
//
// Both paths give identical bytes for every input: FadeTable[p][v] is
// floor(v*p/100), and for v*p <= 25500 that equals (v*p*5243) >> 19, which
// the SSE2 path forms as mulhi(v*p, 5243) >> 3.  The tests check every byte
// pair at every percent through the exports.
#pragma once

#include "simd.h"
#include "winapi_public.h"

#include <cstddef>
#include <vector>

namespace pxw {

// t[i] = FadeTable[pTarget][t[i]] + FadeTable[100 - pTarget][s[i]] for
// i = 0..count-1, in ascending order.  Where the source lies before the
// target and overlaps it, earlier writes feed later reads exactly as the
// byte-by-byte walk has it.
void FadeBytes(BYTE* target, const BYTE* source, size_t count, int pTarget);

// The table walk itself: the reference the fast paths are checked against.
void FadeBytesScalar(BYTE* target, const BYTE* source, size_t count, int pTarget);

using FadeBytesFn = void(BYTE* target, const BYTE* source, size_t count, int pTarget);

// The byte loops this build has and this processor runs, fastest first; the
// table walk is always last.  (They are the walk only where the source does
// not lie before the target and overlap it: FadeBytes takes the walk there.)
std::vector<Kernel<FadeBytesFn>> FadeBytesKernels();

// One row of 24-bit pixels faded towards a colour: each byte becomes
// FadeTable[p][byte] plus the colour's share of its channel (add[0] for
// blue, add[1] green, add[2] red).
void FadeRowTowardsColor24(BYTE* row, size_t pixels, int p, const BYTE add[3]);

// 5-6-5 words faded towards a colour, with the colour's shares of blue,
// green and red already taken (FadeTable[100 - p] of each 8-bit channel).
void FadeWordsTowardsColor16(WORD* words, size_t count, int p, const BYTE add[3]);

using FadeWordsFn = void(WORD* words, size_t count, int p, const BYTE add[3]);

// The 5-6-5 loops this build has and this processor runs, fastest first;
// the table walk is always last.
std::vector<Kernel<FadeWordsFn>> FadeWordsKernels();

} // namespace pxw
