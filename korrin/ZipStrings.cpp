// The zip component's user-facing texts, from the program's string table.
#include "ZipStrings.h"

#include "vcl/sysutils.h"

std::string ZipString(TZipStringId id)
{
    static const bool provided = (ProvideZipStrings(), true);
    (void)provided;
    return vcl::LoadResString(id);
}
