/* unz_names.h - how a zip entry's name is to be read (C++ only).

   A name without the UTF-8 flag (general purpose bit 11) or a Unicode
   path extra field is text in the code page of the system that made the
   archive.  Names from MS-DOS and OS/2 FAT (host 0), OS/2 HPFS (host 6)
   and Windows NTFS archives of version 5.0 (host 11, written by tools that
   stored OEM text there) are in the OEM code page; other hosts' names are
   taken as stored (Unix tools write UTF-8, later NTFS tools ANSI text).
   The unzip library and the zip component both use this one test, but not
   alike: the library asks it of each entry, after the UTF-8 flag and the
   Unicode path field, while the component asks it once, of the first
   central header, and converts every name and comment of the archive by
   its answer. */
#ifndef UNZ_NAMES_H
#define UNZ_NAMES_H

#ifndef __cplusplus
#error "unz_names.h is for C++ only"
#endif

#include <cstdint>

// `versionMadeBy` is the low byte of "version made by" (50 for 5.0),
// `hostSystem` its high byte.
inline bool UnzNamesAreOem(uint8_t versionMadeBy, uint8_t hostSystem)
{
    return hostSystem == 0 || hostSystem == 6 || (hostSystem == 11 && versionMadeBy == 50);
}

#endif /* UNZ_NAMES_H */
