// The unzip library, shared by every TZip of the process: loaded by the
// first Extract that needs it, released when any TZip is destroyed.
#pragma once

#include "unzdll.h"
#include "winapi.h"

extern HMODULE UnzDllHandle;
extern TUnzDllExec UnzDllExecProc;
extern TGetUnzDllVersion GetUnzDllVersionProc;

// The library's file name as the loader takes it.
constexpr const char* kUnzDllName = "UnzDll.dll";
