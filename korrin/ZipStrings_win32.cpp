// On Windows the zip component's texts are the program's STRINGTABLE
// resources (ZipStrings.rc, linked into every program that uses the
// component): nothing to register.
#include "ZipStrings.h"

void ProvideZipStrings()
{
}
