// The zip component's user-facing texts: the program's string table.
#include "ZipStrings.h"

#include "vcl/sysutils.h"

namespace {

const vcl::TResStringRec kZipStrings[] = {
    {SZipDriveError, "Unable to access the selected drive!"},
    {SZipCreateError, "Unable to create \n\"%s\""},
    {SZipNotValid, "\"%s\"\nis not a valid Zip file."},
    {SZipCDHeaderError, "Error reading CentralFileHeader."},
    {SZipVersionError, "Error - invalid version of ZipDll.dll or UnzDll.dll"},
    {SZipLoadError, "Unable to load %s"},
    {SZipMultiDiskExtract,
     "Cannot Add, Delete or Extract from a multiple disk Zip file...\nMerge this Zip file onto "
     "the hard disk before retrying."},
    {SZipFolderMissing, "Unable to extract files to:\n\"%s\"\nThis folder does not exist."},
    {SZipInsertDisk,
     "Insert [ Disk %d ] of the Zip file into the floppy drive\nbefore pressing [ OK ] to "
     "continue ..."},
    {SZipLastDisk,
     "This is [ Disk %d ] of a multiple disk Zip file.\nInsert the last disk of the Zip file "
     "before pressing [ OK ] to continue ..."},
    {SZipNewPassword, "A new password is required for \"%s\""},
    {SZipPasswordRetry, "Password is invalid, please retry ..."},
    {SZipNoPassword,
     "No password was entered so the file will not be extracted...\nDo you wish to continue "
     "extracting other files?"},
    {SZipCrcError, "\"%s\" may be corrupted (CRC error).\nExtract this file anyway? ..."},
    {SZipOverwriteOlder, "\"%s\" is older than the zipped file.\nOverwrite this file? ..."},
    {SZipOverwriteNewer,
     "\"%s\" is the same age or newer than the zipped file.\nDo you really want to overwrite "
     "this file? ..."},
    {SZipProgressWait, "wait ..."},
    {SZipProgressCancel, "&Cancel"},
};

} // namespace

std::string ZipString(TZipStringId id)
{
    static const bool registered = [] {
        vcl::RegisterStringTable(kZipStrings, sizeof kZipStrings / sizeof kZipStrings[0]);
        return true;
    }();
    (void)registered;
    return vcl::LoadResString(id);
}
