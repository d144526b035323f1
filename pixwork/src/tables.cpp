#include "tables.h"

#include <initializer_list>

namespace pxw {

BYTE* EffectTables::FadeTable = nullptr;
BYTE* EffectTables::PercentTable = nullptr;
BYTE* EffectTables::GreyRedTable = nullptr;
BYTE* EffectTables::GreyGreenTable = nullptr;
BYTE* EffectTables::GreyBlueTable = nullptr;
bool EffectTables::FadeTablesBuilt = false;
bool EffectTables::GreyTablesBuilt = false;

EffectTables::EffectTables()
{
    if (!FadeTablesBuilt) {
        FadeTable = new BYTE[kFadeTableBytes];
        PercentTable = new BYTE[256];
        for (int p = 0; p <= 100; ++p)
            for (int v = 0; v < 256; ++v)
                FadeTable[p * 256 + v] = BYTE(v * p / 100);
        for (int v = 0; v < 256; ++v)
            PercentTable[v] = BYTE((v * 100) >> 8);
        FadeTablesBuilt = true;
    }
    if (!GreyTablesBuilt) {
        GreyRedTable = new BYTE[256];
        GreyGreenTable = new BYTE[256];
        GreyBlueTable = new BYTE[256];
        for (int v = 0; v < 256; ++v) {
            GreyRedTable[v] = BYTE(v * kGreyRedWeight / 100);
            GreyGreenTable[v] = BYTE(v * kGreyGreenWeight / 100);
            GreyBlueTable[v] = BYTE(v * kGreyBlueWeight / 100);
        }
        GreyTablesBuilt = true;
    }
    // The C++ run time registers this object's destructor to run at unload.
}

EffectTables::~EffectTables()
{
    // Pointers and flags stay as they are: nothing runs after unload.
    for (BYTE* table : {FadeTable, PercentTable, GreyRedTable, GreyGreenTable, GreyBlueTable})
        delete[] table;
}

// The single instance: built by the library's static initialisation.
static EffectTables g_effectTables;

} // namespace pxw
