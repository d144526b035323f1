/*
 * Reads the /proc/self/exe link; a failed or empty read gives an empty string.
 */
#include "support/program_path.h"

#include <unistd.h>

namespace testutil {

std::string ProgramPath()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, size_t(n)) : std::string();
}

} // namespace testutil
