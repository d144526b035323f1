/*
 * Asks Windows for the running module's path; failure or truncation gives an empty string.
 */
#include "support/program_path.h"

#include <windows.h>

namespace testutil {

std::string ProgramPath()
{
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    return n > 0 && n < sizeof exe ? std::string(exe, n) : std::string();
}

} // namespace testutil
