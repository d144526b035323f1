// The library's two entry points.
#include "batch.h"

#include <new>

#define UNZ_EXPORT extern "C" __attribute__((visibility("default")))

UNZ_EXPORT uint32_t UNZ_CALL GetUnzDllVersion(void)
{
    return UNZ_DLL_VERSION;
}

UNZ_EXPORT int32_t UNZ_CALL UnzDllExec(const TUnzCallRecord* record)
{
    if (!record)
        return 0;
    // Nothing may unwind into the caller, which may not be C++ at all.
    try {
        return unz::RunBatch(*record);
    } catch (...) {
        return 0;
    }
}
