/*
 * Defines the process-wide library pointers, initially null.
 */
#include "ZipDlls.h"

HMODULE UnzDllHandle = nullptr;
// LoadUnzDll must succeed before Extract calls this.
TUnzDllExec UnzDllExecProc = nullptr;
TGetUnzDllVersion GetUnzDllVersionProc = nullptr;
