// The library's entry points.
#include "batch.h"

#define UNZ_EXPORT extern "C" __attribute__((visibility("default")))

// Callers find them by name (GetProcAddress, dlsym), through the pointer
// types of unzdll.h, which declares no functions.
UNZ_EXPORT uint32_t UNZ_CALL GetUnzDllVersion(void);
UNZ_EXPORT int32_t UNZ_CALL UnzDllExec(const TUnzCallRecord* record);
UNZ_EXPORT int32_t UNZ_CALL UnzDllExecStream(const TUnzCallRecord* record, const TUnzStreamRecord* stream);

UNZ_EXPORT uint32_t UNZ_CALL GetUnzDllVersion(void)
{
    return UNZ_DLL_VERSION;
}

UNZ_EXPORT int32_t UNZ_CALL UnzDllExec(const TUnzCallRecord* record)
{
    if (!record)
        return 0;
    // Nothing unwinds into the caller, which may not be C++ at all: the
    // batch says its own failures and returns.
    return unz::RunBatch(*record);
}

UNZ_EXPORT int32_t UNZ_CALL UnzDllExecStream(const TUnzCallRecord* record, const TUnzStreamRecord* stream)
{
    if (!record || !stream)
        return 0;
    return unz::RunBatch(*record, stream);
}
