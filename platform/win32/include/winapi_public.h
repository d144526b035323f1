/* winapi_public.h - the Windows calls and records a libpixwork host uses:
   the base types, device-independent bitmaps, the screen DC and loading a
   library.  Installed beside pixwork.h, which includes it.

   On a Windows build this header includes <windows.h> (with NOMINMAX, so
   that std::min and std::max keep working) and the real API answers.
   Elsewhere it declares the same names with the documented Windows layouts
   (LONG and DWORD are 32-bit, WORD 16-bit, handles and pointers
   pointer-sized, natural alignment) and libwin32 implements them:

     Bitmaps (GDI)      CreateDIBSection, GetObjectA, DeleteObject
     Screen DC (user32) GetDC, ReleaseDC
     Libraries          LoadLibraryA, GetProcAddress, FreeLibrary

   Bitmap handles are opaque values handed out by CreateDIBSection.  Every
   call that takes one checks it against the table of live bitmaps, so a
   null, freed or made-up handle is answered with 0 and nothing is touched.
   All calls are safe from several threads. */
#ifndef WINAPI_PUBLIC_H
#define WINAPI_PUBLIC_H

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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
WIN32_IMPORT HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                             HANDLE hSection, DWORD offset);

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

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif /* WINAPI_PUBLIC_H */
