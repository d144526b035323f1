/*
 * Supplies the POSIX words Describe builds on, errno values through strerror.
 */
#include "unz_result.h"

#include <cstring>

namespace unz {

std::string SystemText(int code)
{
    return std::strerror(code);
}

const char* const kNotAFolderThings = "a symbolic link or a file";

} // namespace unz
