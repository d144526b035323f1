// Stand-in unzip libraries for the loading tests, built in three forms:
// FAKE_VERSION gives GetUnzDllVersion's answer; without it the library has
// no such entry point.
#include "unzdll.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef FAKE_VERSION
EXPORT uint32_t UNZ_CALL GetUnzDllVersion(void)
{
    return FAKE_VERSION;
}
#endif

EXPORT int32_t UNZ_CALL UnzDllExec(const TUnzCallRecord*)
{
    return 0;
}
