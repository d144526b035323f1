/*
 * Supplies the Windows words Describe builds on; here junctions count too.
 */
#include "unz_result.h"

#include "win32_files.h"

namespace unz {

std::string SystemText(int code)
{
    return SystemErrorText(DWORD(code));
}

const char* const kNotAFolderThings = "a symbolic link, a junction or a file";

} // namespace unz
