/* winapi.h - the Windows calls and records this project uses, for POSIX.

   On a Windows build this header includes <windows.h>, so the code above it
   talks to the real API.  Two adjustments keep the component layer's names
   intact there: NOMINMAX (no min and max macros to break std::min), and the
   A/W selector macros MessageBox and DeleteFile are undefined, because
   TApplication::MessageBox and vcl::DeleteFile carry those names; call
   MessageBoxA/W and DeleteFileA/W by their full names.  Elsewhere it
   declares the same names with the documented Windows layouts and libwin32
   implements them.  It is made of:

     winapi_public.h    the base types, bitmaps, the screen DC and loading
                        libraries: what a libpixwork host uses, installed
     winapi_windows.h   the window calls and the message-box constants,
                        implemented by the component layer (platform/vcl)
     this header        error mode, volumes, code pages and the shell

   libwin32's own calls beyond the Windows API (test hooks, the shell's
   pump) are in winapi_hooks.h, which is never installed. */
#ifndef WINAPI_STANDIN_H
#define WINAPI_STANDIN_H

#include "winapi_public.h"
#include "winapi_windows.h"

#ifdef _WIN32
#undef MessageBox
#undef DeleteFile
#else

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error mode ---- */
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000
/* Sets the process's error mode and returns the previous one.  POSIX shows
   no critical-error boxes, so the mode is only kept. */
WIN32_IMPORT UINT WINAPI SetErrorMode(UINT mode);

/* ---- Volumes ----
   POSIX has no drive letters.  An empty root, or one that starts with '/',
   is the local file system: a fixed disk (DRIVE_FIXED) whose volume
   information answers with an empty label.  Any other root ("C:\\",
   "\\\\server\\share\\") has no such drive: DRIVE_NO_ROOT_DIR, and the
   volume query fails.  Tests may put other volumes in place with
   Win32SetVolumeHooks (winapi_hooks.h). */
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
WIN32_IMPORT UINT WINAPI GetDriveTypeA(LPCSTR root);
WIN32_IMPORT BOOL WINAPI GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                                               LPDWORD maxComponentLength, LPDWORD fileSystemFlags,
                                               LPSTR fileSystemName, DWORD fileSystemNameSize);

/* The bytes free to this user, the volume's size and its free bytes, for the
   volume that holds `directory` (any folder on it).  FALSE when there is no
   such folder. */
typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    uint64_t QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
WIN32_IMPORT BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                                             PULARGE_INTEGER totalFreeBytes);

/* ---- Code pages ----
   The OEM code page follows the user's locale (LC_ALL, LC_CTYPE, LANG) as
   Windows maps locales: Thai 874, Russian 866, every other 437.  The
   program's 8-bit code page is UTF-8, so conversion can lengthen a text:
   dst needs room for 3 bytes per source byte (plus the NUL for OemToCharA).
   dst may equal src when it has that room. */
WIN32_IMPORT UINT WINAPI GetOEMCP(void);
WIN32_IMPORT BOOL WINAPI OemToCharA(LPCSTR src, LPSTR dst);
WIN32_IMPORT BOOL WINAPI OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length);

/* ---- Shell ----
   ShellExecuteA with "open" (or a null operation): an executable file is
   started detached, in `directory` or else the current folder, with
   `parameters` split at blanks; any other file goes to the desktop's default
   application through xdg-open.  No shell is involved.  The result is above
   32 on success, else a Windows error code (2: file not found, 31: no
   application for it).  xdg-open's exit status is its verdict: a failure is
   31.  It is waited for up to 15 seconds; one still running then has become
   the application and counts as started. */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31
WIN32_IMPORT HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                            LPCSTR directory, int showCmd);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif /* WINAPI_STANDIN_H */
