// Without resources, the zip component's string table is registered with
// the component layer the first time a text is loaded.
#include "ZipStrings.h"

#include "vcl/sysutils.h"

namespace {

const vcl::TResStringRec kZipStrings[] = {
#define ZIP_STRING(name, number, text) {name, text},
#include "ZipStringTexts.inc"
#undef ZIP_STRING
};

} // namespace

void ProvideZipStrings()
{
    vcl::RegisterStringTable(kZipStrings, sizeof kZipStrings / sizeof kZipStrings[0]);
}
