// Identifiers of the zip component's texts in the program's string table.
// The texts themselves are in ZipStringTexts.inc and are loaded when used:
// on Windows from the program's STRINGTABLE (ZipStrings.rc), elsewhere from
// the same table registered with the component layer.
#pragma once

#include <string>

enum TZipStringId : int {
#define ZIP_STRING(name, number, text) name = number,
#include "ZipStringTexts.inc"
#undef ZIP_STRING
};

// Loads a text of the zip component.
std::string ZipString(TZipStringId id);

// Makes the texts loadable where the program holds no string table
// (ZipStrings_posix.cpp registers them; on Windows they are resources).
void ProvideZipStrings();
