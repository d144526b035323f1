// Identifiers of the zip component's texts in the program's string table.
// The texts themselves are in ZipStrings.cpp and are loaded when used.
#pragma once

#include <string>

enum TZipStringId : int {
    SZipDriveError = 65300,
    SZipCreateError,
    SZipNotValid,
    SZipCDHeaderError,
    SZipVersionError,
    SZipLoadError,
    SZipMultiDiskExtract,
    SZipFolderMissing,
    SZipInsertDisk,
    SZipLastDisk,
    SZipNewPassword,
    SZipPasswordRetry,
    SZipNoPassword,
    SZipCrcError,
    SZipOverwriteOlder,
    SZipOverwriteNewer,
    SZipProgressWait,
    SZipProgressCancel,
};

// Loads a text of the zip component (registering the table on first use).
std::string ZipString(TZipStringId id);
