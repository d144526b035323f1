/* winapi.h - the Windows calls and records this project uses, for POSIX.

   On a Windows build this header includes <windows.h>, so the code above it
   talks to the real API.  Two adjustments keep the component layer's names
   intact there: NOMINMAX (no min and max macros to break std::min), and the
   A/W selector macros MessageBox and DeleteFile are undefined, because
   TApplication::MessageBox and vcl::DeleteFile carry those names; call
   MessageBoxA/W and DeleteFileA/W by their full names.  Elsewhere it declares the same
   names with the documented Windows layouts (LONG and DWORD are 32-bit, WORD
   16-bit, handles and pointers pointer-sized, natural alignment) and
   libwin32 implements them:

     Bitmaps (GDI)      CreateDIBSection, GetObjectA, DeleteObject
     Screen DC (user32) GetDC, ReleaseDC
     Libraries          LoadLibraryA, GetProcAddress, FreeLibrary, SetErrorMode
     Volumes            GetDriveTypeA, GetVolumeInformationA, GetDiskFreeSpaceExA
     Code pages         GetOEMCP, OemToCharA, OemToCharBuffA
     Shell              ShellExecuteA
     Windows (user32)   GetWindowRect, SystemParametersInfoA, SetWindowPos and the
                        message-box constants; implemented by the component layer
                        (platform/vcl), which owns the windows

   Bitmap handles are opaque values handed out by CreateDIBSection.  Every
   call that takes one checks it against the table of live bitmaps, so a
   null, freed or made-up handle is answered with 0 and nothing is touched.
   All calls are safe from several threads. */
#ifndef WINAPI_STANDIN_H
#define WINAPI_STANDIN_H

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef MessageBox
#undef DeleteFile
#else

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define WIN32_IMPORT __attribute__((visibility("default")))

typedef int32_t LONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t BOOL;
typedef uint32_t UINT;
typedef DWORD COLORREF;
typedef void* HANDLE;
typedef void* HGDIOBJ;
typedef void* LPVOID;
typedef struct HBITMAP__* HBITMAP;
typedef struct HDC__* HDC;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef DWORD* LPDWORD;
typedef intptr_t INT_PTR;
typedef int (*FARPROC)(void);

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION;

/* Creates a device-independent bitmap of 1, 4, 8, 16, 24 or 32 bits per
   pixel with zeroed pixel memory of ((width * bits + 31) / 32) * 4 bytes a
   row; a positive height means bottom-up rows.  Only uncompressed sections
   in process memory (no file mapping) are supported.  Returns null when the
   header is not one of those or the memory cannot be had. */
WIN32_IMPORT HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage,
                                             void** ppvBits, HANDLE hSection, DWORD offset);

/* Fills a DIBSECTION when c is at least its size, else a BITMAP when c is at
   least that; returns the bytes written.  With pv null returns the size a
   DIBSECTION needs.  0 for anything that is not a live bitmap. */
WIN32_IMPORT int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);

/* Frees a bitmap and its pixel memory; 0 for an unknown handle. */
WIN32_IMPORT BOOL WINAPI DeleteObject(HGDIOBJ ho);

/* The screen device context: there is one, and it needs no releasing
   beyond the matching ReleaseDC. */
WIN32_IMPORT HDC WINAPI GetDC(HWND hWnd);
WIN32_IMPORT int WINAPI ReleaseDC(HWND hWnd, HDC hDC);

/* ---- Libraries ----
   A name ending in ".dll" stands for the shared-library file of the same
   base name with ".so" ("UnzDll.dll" is UnzDll.so).  A name with a folder
   part ('/' or '\\' as separators) is loaded from there; a bare name is
   looked for in the program's folder, then the current folder, then by the
   system's normal search.  Loads are reference counted. */
WIN32_IMPORT HMODULE WINAPI LoadLibraryA(LPCSTR name);
WIN32_IMPORT FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
WIN32_IMPORT BOOL WINAPI FreeLibrary(HMODULE module);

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
   Win32SetVolumeHooks. */
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6
WIN32_IMPORT UINT WINAPI GetDriveTypeA(LPCSTR root);
WIN32_IMPORT BOOL WINAPI GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize,
                                               LPDWORD serial, LPDWORD maxComponentLength,
                                               LPDWORD fileSystemFlags, LPSTR fileSystemName,
                                               DWORD fileSystemNameSize);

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
WIN32_IMPORT BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller,
                                             PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);

typedef struct tagWIN32_VOLUME_HOOKS {
    UINT (*driveType)(void* context, LPCSTR root);
    /* Fills label (NUL-terminated, at most size bytes); FALSE when the
       volume does not answer. */
    BOOL (*volumeLabel)(void* context, LPCSTR root, LPSTR label, DWORD size);
    void* context;
} WIN32_VOLUME_HOOKS;
/* Replaces the volume queries (null restores the built-in rule).  Test
   support: not part of the Windows API. */
WIN32_IMPORT void WINAPI Win32SetVolumeHooks(const WIN32_VOLUME_HOOKS* hooks);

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
WIN32_IMPORT HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file,
                                            LPCSTR parameters, LPCSTR directory, int showCmd);

/* Called on the calling thread about every 10 ms while ShellExecuteA waits,
   so that the caller's windows stay responsive: the component layer
   installs its message pump (null: none).  Not part of the Windows API. */
typedef void (*WIN32_SHELL_PUMP)(void);
WIN32_IMPORT void WINAPI Win32SetShellPump(WIN32_SHELL_PUMP pump);

/* ---- Windows and message boxes (user32) ---- */
#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_ABORTRETRYIGNORE 0x00000002
#define MB_YESNOCANCEL 0x00000003
#define MB_YESNO 0x00000004
#define MB_RETRYCANCEL 0x00000005
#define MB_ICONHAND 0x00000010
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020
#define MB_ICONEXCLAMATION 0x00000030
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000
#define MB_DEFBUTTON2 0x00000100
#define MB_DEFBUTTON3 0x00000200
#define MB_TYPEMASK 0x0000000F
#define MB_ICONMASK 0x000000F0
#define MB_DEFMASK 0x00000F00
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define SPI_GETWORKAREA 0x0030
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
WIN32_IMPORT BOOL WINAPI GetWindowRect(HWND hwnd, RECT* rect);
WIN32_IMPORT BOOL WINAPI SystemParametersInfoA(UINT action, UINT param, void* pv, UINT winIni);
WIN32_IMPORT BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy,
                                      UINT flags);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif /* WINAPI_STANDIN_H */
