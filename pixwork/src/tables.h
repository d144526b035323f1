// The lookup tables every per-byte effect reads, built once at load.
#pragma once

#include "winapi_public.h"

namespace pxw {

// Percent of each channel in a grey value.
constexpr int kGreyRedWeight = 30;
constexpr int kGreyGreenWeight = 59;
constexpr int kGreyBlueWeight = 11;

// The one static owner of the five tables.  The pointers and the two
// "built" flags are class-wide; the single instance lives in tables.cpp and
// builds the tables when the library is loaded, frees them when it goes.
class EffectTables {
public:
    EffectTables();
    ~EffectTables();
    EffectTables(const EffectTables&) = delete;
    EffectTables& operator=(const EffectTables&) = delete;

    static BYTE* FadeTable;      // 101 rows of 256: [p*256 + v] = v*p/100
    static BYTE* PercentTable;   // [v] = v*100 >> 8
    static BYTE* GreyRedTable;   // [v] = v*30/100
    static BYTE* GreyGreenTable; // [v] = v*59/100
    static BYTE* GreyBlueTable;  // [v] = v*11/100
    static bool FadeTablesBuilt;
    static bool GreyTablesBuilt;

    static constexpr int kFadeRows = 101;
    static constexpr int kFadeTableBytes = kFadeRows * 256;
};

// The row of FadeTable for a percent already in 0..100.
inline const BYTE* FadeRow(int percent)
{
    return EffectTables::FadeTable + percent * 256;
}

// Percent arguments outside 0..100 would index past FadeTable: take the
// nearest end instead.
inline int ClampPercent(int percent)
{
    return percent < 0 ? 0 : (percent > 100 ? 100 : percent);
}

// The fade of a and b at p: a carries p, b carries 100 - p.
inline BYTE Fade(const BYTE* rowP, const BYTE* rowRest, BYTE a, BYTE b)
{
    return BYTE(rowP[a] + rowRest[b]);
}

} // namespace pxw
