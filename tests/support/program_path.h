// Where the running test program's file is, found by the system's own
// means (one file per platform).
#pragma once

#include <string>

namespace testutil {

std::string ProgramPath();

} // namespace testutil
